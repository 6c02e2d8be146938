// ata-tool calls against a call history as the daemon writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "daemon/call_history.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

class CallsToolTest : public ::testing::Test {
  protected:
    CallsToolTest() { std::filesystem::create_directories(root.path("/tmp")); }
    ~CallsToolTest() override { call_history_reset_for_tests(); }

    ToolRun calls(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root.dir()});
        return run_tool(calls_command, "calls", std::move(args));
    }
    static void add(int64_t start, int64_t answer, int64_t end, CallDirection direction,
                    const char *gsm, const char *voip, CallOutcome outcome, const char *reason) {
        CallRecord call{};
        call.start = start;
        call.answer = answer;
        call.end = end;
        call.line = 1;
        call.direction = direction;
        std::snprintf(call.gsm_number, sizeof call.gsm_number, "%s", gsm);
        std::snprintf(call.voip_number, sizeof call.voip_number, "%s", voip);
        call.outcome = outcome;
        call.reason = reason;
        call_history_add(call);
    }
    // An answered call of 63 s after 7 s of ringing, then a refused one.
    static void two_calls() {
        add(1800000000, 1800000007, 1800000070, CallDirection::GSM_TO_VOIP, "5551234", "8001",
            CallOutcome::VOIP_HUNG_UP, "the VoIP side hung up");
        add(1800000100, 0, 1800000100, CallDirection::VOIP_TO_GSM, "", "100", CallOutcome::REFUSED,
            "the GSM module is not registered");
    }

    TempRoot root;
};

TEST_F(CallsToolTest, JsonHasEveryCallWithItsTimesAndLengths) {
    two_calls();
    const ToolRun run = calls({"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "[{\"start\":1800000000,\"answer\":1800000007,\"end\":1800000070,\"duration_s\":70,"
              "\"talk_s\":63,\"line\":1,\"direction\":\"gsm-to-voip\",\"gsm_number\":\"5551234\","
              "\"voip_number\":\"8001\",\"outcome\":\"voip_hung_up\",\"reason\":\"the VoIP side "
              "hung up\"},"
              "{\"start\":1800000100,\"answer\":null,\"end\":1800000100,\"duration_s\":0,"
              "\"talk_s\":null,\"line\":1,\"direction\":\"voip-to-gsm\",\"gsm_number\":null,"
              "\"voip_number\":\"100\",\"outcome\":\"refused\",\"reason\":\"the GSM module is not "
              "registered\"}]\n");
}

TEST_F(CallsToolTest, TextIsOneRowPerCall) {
    two_calls();
    const ToolRun run = calls({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "start                line  direction    GSM number        VoIP number       rang  "
              "      talked      how it ended\n"
              "2027-01-15 08:00:00  1     gsm-to-voip  5551234           8001              7 s   "
              "      1 min 3 s   voip_hung_up: the VoIP side hung up\n"
              "2027-01-15 08:01:40  1     voip-to-gsm  -                 100               0 s   "
              "      -           refused: the GSM module is not registered\n");
}

TEST_F(CallsToolTest, NoHistoryIsNoCallAndABrokenOneIsAnError) {
    const ToolRun none = calls({"--json"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
    EXPECT_EQ(calls({}).out, "no calls since the daemon started\n");

    root.write_file("/tmp/ata.calls", std::string(CALL_HISTORY_HEADER) + "1\t0\t2\t0\tx\n");
    const ToolRun broken = calls({});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find(root.path("/tmp/ata.calls") + ": line 2 is no call"),
              std::string::npos)
        << broken.err;
    EXPECT_EQ(run_tool(calls_command, "calls", {"--csv"}).status, 2);
    EXPECT_EQ(run_tool(calls_command, "calls", {"--root"}).status, 2);
}

}  // namespace
