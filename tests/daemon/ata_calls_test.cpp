// Two calls through the real `ata` program against the simulated board, in real time: a GSM
// call forwarded to the line's VoIP number, answered and hung up by the GSM caller, and a
// VoIP call dialled out over GSM to the line's GSM number, answered and hung up by the VoIP
// caller.  What the agent and the module were sent comes in the order of the call flows.
//
// The calls wait until the module has had the settings it is sent once registered (some 30 s
// of paced commands), since the module's commands of a call queue behind them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ata_process.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_board.h"
#include "support/temp_root.h"

namespace {

using Texts = std::vector<std::string>;

// The module has had every setting sent after registration once it answers the operator
// list; its queue is free a moment later.
constexpr int SETTINGS_LIMIT_MS = 40000;
constexpr int QUEUE_FREE_MS = 1500;

class AtaCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        loop_use_monotonic_clock();
        setsyscfg("TELPORT", "1");
        setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
        setsyscfg("L1_FW_NUM_TO_PSTN", "5550100");
        syscfg_close();
        board = std::make_unique<SimBoard>(1);
        ASSERT_TRUE(board->ok());
        ata = start_ata(root.dir());
        ASSERT_GT(ata, 0);
    }

    void TearDown() override {
        if (ata > 0) {
            EXPECT_TRUE(stop_ata(ata));
        }
    }

    // The module's supervision: its status polls, the model query, and the speed and band
    // commands, each queued every 10 s until its echo arrives (on a slow machine the settings
    // after registration take long enough for them to be queued again, so they may come
    // before a call's commands).
    static bool is_supervision(const std::string &command) {
        return command == "AT+CPAS" || command == "AT+CREG?" || command == "AT+CSQ" ||
               command == "AT+CGMM" || command.rfind("AT+IPR=", 0) == 0 ||
               command.rfind("AT+CBAND=", 0) == 0;
    }

    // The commands the module was sent since the last call, without its supervision.
    Texts commands() {
        std::string command;
        while (board->modem.next_command(command))
            if (!is_supervision(command)) taken.push_back(command);
        Texts out;
        out.swap(taken);
        return out;
    }

    // Serves the board until the module was sent `command`; the commands up to it.
    Texts until_command(const std::string &command, int limit_ms = ATA_PROCESS_LIMIT_MS) {
        Texts seen;
        serve_until(
            [&] {
                for (const std::string &c : commands()) seen.push_back(c);
                return !seen.empty() && seen.back() == command;
            },
            limit_ms);
        return seen;
    }

    // Serves the board until the agent was sent `text`; the texts up to it.
    Texts until_agent_got(const std::string &text) {
        Texts seen;
        serve_until([&] {
            for (const std::string &t : board->agent.take_texts(0)) seen.push_back(t);
            return !seen.empty() && seen.back() == text;
        });
        return seen;
    }

    TempRoot root;
    std::unique_ptr<SimBoard> board;
    pid_t ata = -1;
    Texts taken;
};

TEST_F(AtaCalls, GsmCallForwardedToVoipAndVoipCallDialledOverGsm) {
    ASSERT_TRUE(serve_until([] { return stored("GSM_STATUS", "LOGIN"); }));
    board->agent.registered(0);
    ASSERT_TRUE(serve_until([] { return stored("STATUS_LINE0", "LOGIN"); }));
    const Texts settings = until_command("AT+COPS=?", SETTINGS_LIMIT_MS);
    ASSERT_FALSE(settings.empty());
    ASSERT_EQ(settings.back(), "AT+COPS=?") << "the settings after registration never ended";
    serve_until([] { return false; }, QUEUE_FREE_MS);
    commands();
    board->agent.take_texts(0);

    // The GSM caller rings on while the VoIP side is called; its answer answers the caller.
    board->modem.incoming_call("5551234");
    EXPECT_EQ(until_agent_got("8001"), (Texts{"hd", "RPID 5551234", "8001"}));
    board->agent.answered(0);
    EXPECT_EQ(until_agent_got("hd"), (Texts{"hd"}));
    EXPECT_EQ(until_command("ATA"), (Texts{"ATA"}));
    board->modem.remote_hangs_up();
    EXPECT_EQ(until_agent_got("hu"), (Texts{"hu"}));
    EXPECT_EQ(until_command("ATH"), (Texts{"ATH"}));

    // The VoIP caller's call goes out to the line's GSM number; the callee's answer answers
    // the VoIP call.
    board->agent.ringing(0);
    EXPECT_EQ(until_command("ATD5550100;"), (Texts{"ATD5550100;"}));
    board->modem.remote_answers();
    EXPECT_EQ(until_agent_got("hd"), (Texts{"hd"}));
    board->agent.hung_up(0);
    EXPECT_EQ(until_agent_got("hu"), (Texts{"hu"}));
    EXPECT_EQ(until_command("ATH"), (Texts{"ATH"}));
}

}  // namespace
