// A key sequence fed as audio into the simulated "/dev/vpdsp1", frame by frame on virtual
// time, reaches the channel's stand-in (the detector's sink) as keys in order, with the mute
// and unmute requests around each tone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dtmf_tones.h"
#include "media/audio_dev.h"
#include "media/dsp_audio_input.h"
#include "media/dtmf_detector.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "sim_audio.h"
#include "sim_wav.h"
#include "support/temp_root.h"

namespace {

// The channel's stand-in: what the detector delivered, as text ("mute", "unmute", "key 5"),
// with the time and the channel of each call.
struct Delivered {
    std::string what;
    uint64_t at_ms;
    const void *channel;
};
std::vector<Delivered> delivered;

void on_mute(void *channel, int mute) {
    delivered.push_back({mute != 0 ? "mute" : "unmute", loop_now_ms(), channel});
}
void on_key(void *channel, int code) {
    delivered.push_back({"key " + std::to_string(code), loop_now_ms(), channel});
}

class DtmfFeedTest : public ::testing::Test {
  protected:
    DtmfFeedTest() {
        audio_reset_for_tests();
        audio_dev_init();
        delivered.clear();
        dtmf_set_sink({on_mute, on_key});
    }
    ~DtmfFeedTest() override {
        const int fd = dtmf_input_fd();
        if (fd >= 0) {
            unregister_sock(fd);
            device_close(fd);
        }
    }

    // Runs the loop in steps of 1 ms: each frame is read as soon as it is sent.
    static void run_for(uint64_t ms) {
        for (uint64_t t = 0; t < ms; ++t) loop_advance(1);
    }

    std::vector<std::string> what_was_delivered() const {
        std::vector<std::string> out;
        for (const Delivered &d : delivered) out.push_back(d.what);
        return out;
    }

    TempRoot root;
    std::unique_ptr<SimAudio> sim = std::make_unique<SimAudio>(1);
    int channel = 0;
    int later_channel = 0;
};

// Keys 80 ms long with 120 ms between them: after the first key the mute lasts 100 ms after
// each tone (the sequence interval), so the key (60 ms gap) comes before its unmute.
TEST_F(DtmfFeedTest, AKeySequenceArrivesAsKeysInOrderWithMuteAndUnmute) {
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    ASSERT_EQ(dtmf_detect_init(&later_channel), 0);
    AlawSamples audio = silence(100);
    for (const char key : std::string("19*0#")) {
        audio += key_tone(key, 80);
        audio += silence(120);
    }
    audio += silence(1000);
    sim->feed(audio);
    run_for(audio.size() / 8 + 100);
    EXPECT_EQ(sim->feed_pending(), 0u);
    EXPECT_EQ(sim->lost_feed_frames(), 0u);
    EXPECT_EQ(what_was_delivered(), (std::vector<std::string>{"mute", "unmute", "key 1",   //
                                                              "mute", "key 9", "unmute",   //
                                                              "mute", "key 10", "unmute",  //
                                                              "mute", "key 0", "unmute",   //
                                                              "mute", "key 11", "unmute"}));
    for (const Delivered &d : delivered) EXPECT_EQ(d.channel, &channel);
    // The first key comes 60 ms after its tone ended, one frame (10 ms) late at most.
    ASSERT_GE(delivered.size(), 3u);
    EXPECT_GE(delivered[2].at_ms, 100u + 80u + 60u);
    EXPECT_LE(delivered[2].at_ms, 100u + 80u + 60u + 10u);
}

// The same from a WAV file, as a person would record it.
TEST_F(DtmfFeedTest, AKeySequenceCanBeFedFromAWavFile) {
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    AlawSamples audio;
    for (const char key : std::string("2580")) {
        audio += key_tone(key, 100);
        audio += silence(200);
    }
    const std::string path = root.dir() + "/keys.wav";
    ASSERT_TRUE(write_alaw_wav(path, audio));
    std::string error;
    ASSERT_TRUE(sim->feed_file(path, error)) << error;
    run_for(audio.size() / 8 + 200);
    std::vector<std::string> keys;
    for (const std::string &what : what_was_delivered())
        if (what.rfind("key ", 0) == 0) keys.push_back(what);
    EXPECT_EQ(keys, (std::vector<std::string>{"key 2", "key 5", "key 8", "key 0"}));
}

// When the device goes away (the simulator ends), the detector prints the error once and
// stops reading: the loop has nothing left to serve and stays idle.
TEST_F(DtmfFeedTest, WithoutItsDeviceTheDetectorIsOffAndTheLoopIdle) {
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    sim->feed(key_tone('5', 80));
    run_for(20);
    sim.reset();
    ::testing::internal::CaptureStderr();
    run_for(100);
    EXPECT_EQ(loop_run_once(0), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "read dsp error: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(dtmf_input_fd(), -1);
    EXPECT_EQ(loop_sock_count(), 0);
}

}  // namespace
