// A stop in the middle of a call: the calls end on both sides before the daemon exits.
#include <gtest/gtest.h>

#include <algorithm>

#include "call_flow.h"
#include "channel/call_states.h"
#include "daemon/end_calls.h"
#include "gsm/gsm.h"

namespace {

class DaemonStop : public CallFlow {
  protected:
    void SetUp() override { bring_up(); }

    // The stop: the calls end, and what reached each side comes through at once.
    void stop() {
        ended = ata_end_calls();
        advance(0);
    }

    bool module_got_hang_up() {
        const Texts sent = module_got();
        return std::find(sent.begin(), sent.end(), "ATH") != sent.end();
    }

    int ended = -1;
};

TEST_F(DaemonStop, ConnectedGsmCallEndsOnBothSides) {
    connect_gsm_call();
    stop();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_TRUE(module_got_hang_up());
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_EQ(gsm_queue_length(), 0);
}

TEST_F(DaemonStop, VoipCallBeingDialledOverGsmEndsOnBothSides) {
    sim->agent.dial_on_gsm(0, "5550123");
    sim->agent.ringing(0);
    ASSERT_TRUE(until([&] { return module_written("ATD5550123;", 0); }, 10000));
    forget();
    stop();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_TRUE(module_got_hang_up());
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
}

TEST_F(DaemonStop, IdleDaemonSendsNothing) {
    stop();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(agent_got(), Texts{});
    EXPECT_EQ(module_got(), Texts{});
}

}  // namespace
