// The daemon's status values when the configuration store does not take writes: held and
// written once it is free, and its own decisions go by what it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/store_probe.h"
#include "call_flow.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "platform/status_keys.h"

namespace {

class StatusStore : public CallFlow {
  protected:
    // Another program holds the store's write lock; a write of the daemon fails at once
    // instead of after the short wait, so that nothing waits in real time.
    void lock_store() {
        syscfg_set_busy_timeout_ms(0);
        other = std::make_unique<StoreProbe>(root.path("/etc/syscfg/syscfg.db"));
        ASSERT_TRUE(other->is_open());
        ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
    }
    void unlock_store() {
        ASSERT_TRUE(other->exec("ROLLBACK"));
        other.reset();
    }

    // Counts the times `command` was written to the module over `ms`.
    int commands_over(const std::string &command, uint64_t ms) {
        const int before = times_written(command);
        advance(ms);
        return times_written(command) - before;
    }

    std::unique_ptr<StoreProbe> other;
};

TEST_F(StatusStore, ValuesThatFailedWhileTheStoreWasLockedAreWrittenOnceItIsFree) {
    bring_up();
    ASSERT_STREQ(getsyscfg("STATUS_LINE0"), "LOGIN");
    ASSERT_STREQ(getsyscfg("GSM_STATUS"), "LOGIN");
    lock_store();
    sim->agent.registration_lost(0);
    sim->modem.state.creg = 0;
    advance(30000);
    EXPECT_STREQ(status_key_value("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(status_key_value("GSM_STATUS"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGIN") << "the store has not taken it yet";
    unlock_store();
    advance(STATUS_RETRY_LONGEST_MS);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("GSM_STATUS"), "LOGOUT");
    EXPECT_EQ(status_keys_pending(), 0u);
    // The latest value of a key is the one written.
    lock_store();
    sim->agent.registered(0);
    advance(10);
    sim->agent.registration_lost(0);
    advance(10);
    unlock_store();
    advance(STATUS_RETRY_LONGEST_MS);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
}

// A store that takes no write at all: the module's model is known from its answer, so it is
// not asked for again and again, and the status polls go on.
TEST_F(StatusStore, StoreThatTakesNoWriteLeavesTheModuleItsModel) {
    board();
    ASSERT_EQ(setsyscfg("TELPORT", "1"), 0);  // the store exists
    lock_store();
    start();
    bring_up_module();
    EXPECT_EQ(gsm_login_state(), 1);
    EXPECT_STREQ(status_key_value("GSM_MODULE"), (sim->modem.state.model + "\r").c_str());
    EXPECT_EQ(commands_over("AT+CGMM", 60000), 0);
    EXPECT_EQ(commands_over("AT+CREG?", 60000), 6) << "the status poll every 10 s";
}

}  // namespace
