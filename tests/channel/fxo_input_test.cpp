// Keys from the DSP control device and from the in-band detector.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channel/channel_state.h"
#include "channel/fxo_channel.h"
#include "channel_fixture.h"
#include "platform/event_loop.h"
#include "platform/process_end.h"

namespace {

using Events = std::vector<ChannelEvent>;

// Keys reach one channel by two ways: as records of the simulated DSP device, which the loop
// reads, and by direct calls of fxo_channel_processKey. Both end as named events that the
// recording state keeps, and each test takes them to see what came out. The later tests call
// fxo_callback with a descriptor that cannot be read and follow the shared failure counter up to
// the point where the process ends or the handler is told.
class FxoInputTest : public ChannelFixture {
  protected:
    // The base class is built first, so the simulators are there when create(0) opens the line.
    FxoInputTest() : channel(create(0)) { record_events(channel); }

    // Taking the events also empties the list, so each call returns what its own record caused.
    Events dsp_delivers(const std::vector<uint8_t> &record) {
        EXPECT_TRUE(dsp.record(0, record));
        loop_advance(0);
        return take_events();
    }

    Events dsp_key(int code, uint32_t flags = 0) {
        EXPECT_TRUE(dsp.key(0, code, flags));
        loop_advance(0);
        return take_events();
    }

    FxoChannel *channel;
};

TEST_F(FxoInputTest, KeyCodesBecomeKeyEvents) {
    for (int code = 0; code <= 9; ++code) {
        const std::string digit(1, static_cast<char>('0' + code));
        EXPECT_EQ(dsp_key(code), (Events{{"DTMFKeyPress", digit}})) << code;
    }
    EXPECT_EQ(dsp_key(10), (Events{{"StarKeyPress", "*"}}));
    EXPECT_EQ(dsp_key(11), (Events{{"PoundKeyPress", "#"}}));
    // 12 is the first code after the pound key and gives no event.
    EXPECT_EQ(dsp_key(12), Events{});
    EXPECT_TRUE(log.contains(4, "dtmf detected: 11"));
    EXPECT_TRUE(log.contains(4, "key=11 #"));
}

TEST_F(FxoInputTest, RecordsThatAreNoKeyEventGiveNothing) {
    EXPECT_EQ(dsp_key(5, SIM_DSP_IGNORE_FLAG), Events{}) << "flag 0x1000: ignore";
    std::vector<uint8_t> other(128, 0);
    // Octet 0 is the event type, 0xEA for a key, and octet 6 the key code. With 0xEB the 5 must
    // not come out as a key.
    other[0] = 0xEB;
    other[6] = 5;
    EXPECT_EQ(dsp_delivers(other), Events{}) << "another event type";
    EXPECT_EQ(dsp_delivers({0xEA, 0, 0, 0, 0, 0, 5}), Events{}) << "seven octets are no record";
    EXPECT_EQ(dsp_delivers({0xEA, 0, 0, 0, 0, 0, 5, 0}), (Events{{"DTMFKeyPress", "5"}}));
}

TEST_F(FxoInputTest, KeysAreDroppedWhileTheDspIsIgnored) {
    channel->ignore_dsp_keys = 1;
    EXPECT_EQ(dsp_key(3), Events{});
    fxo_channel_processKey(channel, 3);
    EXPECT_EQ(take_events(), Events{});
}

TEST_F(FxoInputTest, OnlyTheLowEightBitsOfAKeyCount) {
    // 0x10a keeps 0x0a, the star key; 0x10c keeps 12, which is no key. One event remains from the
    // two calls.
    fxo_channel_processKey(channel, 0x100 | 10);
    fxo_channel_processKey(channel, 0x100 | 12);
    EXPECT_EQ(take_events(), (Events{{"StarKeyPress", "*"}}));
}

TEST_F(FxoInputTest, KeysOfAPasswordShowAsStarsInTheLog) {
    channel->voip_auth = 1;
    // The helper takes this key's event itself, so the 8 is the one left to compare below.
    dsp_key(7);
    fxo_channel_processKey(channel, 8);
    EXPECT_EQ(take_events(), (Events{{"DTMFKeyPress", "8"}}));
    EXPECT_EQ(log.count(4, "dtmf detected: *"), 1);
    // Two, since both ways write the "key=" line, while "dtmf detected" above is written for the
    // DSP's key alone.
    EXPECT_EQ(log.count(4, "key=* *"), 2);
    EXPECT_FALSE(log.contains(4, "key=7"));
    EXPECT_FALSE(log.contains(4, "key=8"));
}

// A descriptor whose reads fail for real (a closed pipe end reads fine; a bad number fails).
constexpr int FAILING_FD = 1 << 20;

// Stands in for the loop's report of a readable descriptor; each call makes one failing read.
void fail_reads(FxoChannel *channel, int times) {
    for (int i = 0; i < times; ++i) fxo_callback(channel, LOOP_EV_READABLE, FAILING_FD);
}

TEST_F(FxoInputTest, ReadFailuresInARowAreSurvivedUpToTheLimit) {
    fail_reads(channel, DSP_READ_FAILURES_SURVIVED);
    EXPECT_EQ(channel_globals().dsp_read_failures, DSP_READ_FAILURES_SURVIVED);
    dsp_key(1);  // a successful read starts the count again
    EXPECT_EQ(channel_globals().dsp_read_failures, 0);
    fail_reads(channel, DSP_READ_FAILURES_SURVIVED);
    EXPECT_EQ(channel_globals().dsp_read_failures, DSP_READ_FAILURES_SURVIVED);
}

TEST_F(FxoInputTest, NothingToReadIsNoFailure) {
    // The line's real descriptor with no key waiting. Were an empty read counted as a failure, a
    // quiet line would move towards the limit.
    for (int i = 0; i < 200; ++i) fxo_callback(channel, LOOP_EV_READABLE, channel->audio.ctl_fd);
    EXPECT_EQ(channel_globals().dsp_read_failures, 0);
}

// A host that runs the daemon in its own process takes the end of the process in hand: the
// handler gets the status at the same failure, instead of the exit.
struct DaemonEnded {
    int status;
};

TEST_F(FxoInputTest, ProcessEndGoesToTheHandlerWhenOneIsSet) {
    // The throw leaves fxo_callback at the moment the process would have ended, so the test goes
    // on with the status in hand.
    set_process_end_handler([](int status) { throw DaemonEnded{status}; });
    fail_reads(channel, DSP_READ_FAILURES_SURVIVED);
    int ended = 0;
    try {
        fail_reads(channel, 1);
    } catch (const DaemonEnded &end) {
        ended = end.status;
    }
    // The handler is shared by the whole process and is removed before the result is checked.
    set_process_end_handler(nullptr);
    EXPECT_EQ(ended, -1);
}

using FxoInputDeathTest = FxoInputTest;

TEST_F(FxoInputDeathTest, ProcessEndsAtTheFailureAfterTheLimit) {
    // One failure more than is survived. The status -1 is seen from outside as its low eight bits,
    // 255.
    EXPECT_EXIT(fail_reads(channel, DSP_READ_FAILURES_SURVIVED + 1), ::testing::ExitedWithCode(255),
                "SYS ERROR: Bad file descriptor");
}

TEST_F(FxoInputDeathTest, DspThatIsGoneEndsTheProcessAfterABurstOfFailures) {
    // Closed before the death test's process is made, so that no copy of the simulator's end
    // stays open.
    dsp.close(0);
    // Makes one turn more than the failures survived. The exit with 0 is reached only by a process
    // that outlived them all, and then the expected status does not match.
    EXPECT_EXIT(
        {
            for (int turn = 0; turn <= DSP_READ_FAILURES_SURVIVED; ++turn) loop_advance(0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "SYS ERROR");
}

}  // namespace
