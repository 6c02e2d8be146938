// A stop in the middle of a call: the calls end on both sides before the daemon exits.
#include <gtest/gtest.h>

#include <algorithm>

#include "call_flow.h"
#include "channel/call_states.h"
#include "channel/channel_state.h"
#include "channel/fxo_channel.h"
#include "daemon/end_calls.h"
#include "gsm/gsm.h"
#include "platform/process_end.h"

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

// The daemon ends its process for a DSP control device that keeps failing: the call ends on
// both sides first.  (The host's handler takes the place of the exit.)
struct ProcessEnded {
    int status;
};

TEST_F(DaemonStop, ProcessEndForAFailingDspEndsTheCallFirst) {
    connect_gsm_call();
    forget();
    set_process_end_handler([](int status) { throw ProcessEnded{status}; });
    sim->dsp.close(0);
    int status = 0;
    try {
        for (int turn = 0; turn <= DSP_READ_FAILURES_SURVIVED + 1; ++turn) advance(0);
    } catch (const ProcessEnded &end) {
        status = end.status;
    }
    set_process_end_handler(nullptr);
    // The process is over: the loop turns no more (the fixture's end starts from a fresh
    // count), and the other sides take what came.
    channel_globals().dsp_read_failures = 0;
    sim->agent.poll();
    sim->modem.serve();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    EXPECT_TRUE(module_got_hang_up());
}

TEST_F(DaemonStop, IdleDaemonSendsNothing) {
    stop();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(agent_got(), Texts{});
    EXPECT_EQ(module_got(), Texts{});
}

}  // namespace
