// Creating a channel: what it wires together, and what a failed creation leaves (nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel_fixture.h"
#include "core/coordinator.h"
#include "device/led.h"
#include "media/audio_table.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<uint32_t>;

// Each test makes a channel with fxo_create, directly or through the fixture, and compares what it
// left in the channel, the lookup by line, the event loop, the log and the simulated agent and
// DSP. Settings are stored before the creation that has to read them. The failure tests take the
// number of loop sockets first, so that anything a half-made channel leaves behind shows as a
// difference, and then make a channel on a healthy line.
class FxoCreateTest : public ChannelFixture {};

TEST_F(FxoCreateTest, NewChannelIsRegisteredOnHookAndIdle) {
    // Called directly, because the fixture's create() takes the creation messages and the "hu"
    // expected below would be gone.
    FxoChannel *channel = fxo_create(1);
    ASSERT_NE(channel, nullptr);
    // Gives the loop a turn without moving virtual time, so that what creation sent can arrive
    // before the simulators are asked.
    loop_advance(0);
    EXPECT_TRUE(log.contains(4, "!!! FXO create: 1!!!!"));
    EXPECT_EQ(get_channel_by_id(1), channel);
    EXPECT_EQ(channel->line, 1);
    EXPECT_STREQ(channel->sm.state_name, FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent.texts(1), (Texts{"hu"})) << "the line starts on hook";
    EXPECT_EQ(channel->hook_state, 0);
    ASSERT_NE(channel->led, nullptr);
    EXPECT_STREQ(channel->led->state_name, LED_NO_BLINKING_STATE_NAME);
    EXPECT_EQ(channel->audio.line, 1);
    EXPECT_GE(channel->audio.ctl_fd, 0);
    // Key detection: reset, then the line's own keys (not in-band: 3 with 4).
    EXPECT_EQ(dsp.values(1, SIM_DSP_DETECT_MODE_REQUEST), (Values{2, 7}));
    EXPECT_EQ(channel->mute_request, MUTE_REQUEST_NONE);
}

TEST_F(FxoCreateTest, LedNumberIsTheLowEightBitsOfItsSetting) {
    // 0x1ff is 511; its low eight bits are 0xff, 255. The 12 below fits and stays as it is, which
    // also shows that decimal is read.
    setsyscfg("O_L1_LED", "0x1ff");
    setsyscfg("O_L2_LED", "12");
    EXPECT_EQ(create(0)->led_id, 0xff);
    EXPECT_EQ(create(1)->led_id, 12);
}

TEST_F(FxoCreateTest, LineWithoutItsDspIsLeftOutAndTheOthersAreMade) {
    const int sockets = loop_sock_count();
    EXPECT_EQ(fxo_create(2), nullptr) << "the simulator serves lines 0 and 1 only";
    EXPECT_TRUE(log.contains(4, "/dev/vpdspctl2:"));
    EXPECT_EQ(get_channel_by_id(2), nullptr);
    EXPECT_EQ(loop_sock_count(), sockets);
    EXPECT_FALSE(std::filesystem::exists(root.path("/tmp/.ippui2")));
    EXPECT_NE(create(0), nullptr);
}

TEST_F(FxoCreateTest, FailedAgentLinkLeavesNeitherDescriptorNorSocketFile) {
    // A folder with something in it cannot be unlinked or bound as a socket, so the agent link
    // fails after the DSP device was opened.
    std::filesystem::create_directories(root.path("/tmp/.ippui0/in-the-way"));
    const int sockets = loop_sock_count();
    EXPECT_EQ(fxo_create(0), nullptr);
    EXPECT_TRUE(log.contains(4, "FXO callback create unsuccessfully!"));
    EXPECT_EQ(loop_sock_count(), sockets) << "the DSP descriptor is unregistered";
    EXPECT_EQ(get_channel_by_id(0), nullptr);
    loop_advance(0);
    // The simulator notices a closed connection when it is served, so this comes before the count.
    dsp.device(0).serve();
    EXPECT_EQ(dsp.device(0).connection_count(), 0) << "and closed";
    EXPECT_NE(create(1), nullptr);
}

TEST_F(FxoCreateTest, LineThatHasAChannelOrIsNoLineIsRefused) {
    ASSERT_NE(create(0), nullptr);
    EXPECT_EQ(fxo_create(0), nullptr);
    EXPECT_EQ(fxo_create(8), nullptr);
    EXPECT_EQ(fxo_create(-1), nullptr);
    EXPECT_TRUE(std::filesystem::exists(root.path("/tmp/.ippui0")))
        << "the refused second channel took nothing from the first";
}

TEST_F(FxoCreateTest, TrustedNumbersAreLoadedOnce) {
    setsyscfg("L1_PSTN_TRUST_NUM_15", "5551234");
    setsyscfg("L1_VOIP_TRUST_NUM_1", "100");
    setsyscfg("L1_VOIP_TRUST_NUM_2", "");
    FxoChannel *channel = create(0);
    // Settings count from 1 and the array from 0: number 15 is at index 14.
    EXPECT_STREQ(channel->pstn_trust[14], "5551234");
    EXPECT_STREQ(channel->voip_trust[0], "100");
    // An empty setting is kept as null, not as an empty string.
    EXPECT_EQ(channel->voip_trust[1], nullptr);
    EXPECT_TRUE(log.contains(4, "channel0 trust num 5551234"));
}

// A released channel takes its audio record out of the audio table: the pump and every stop of
// another line's playback walk the table, and must not meet the freed record.
TEST_F(FxoCreateTest, ReleasedChannelLeavesNoAudioRecordBehind) {
    FxoChannel *first = create(0);
    FxoChannel *second = create(1);
    ASSERT_EQ(audio_table().lines[0], &first->audio);
    fxo_release(first);
    EXPECT_EQ(audio_table().lines[0], nullptr);
    EXPECT_EQ(audio_table().lines[1], &second->audio);
}

}  // namespace
