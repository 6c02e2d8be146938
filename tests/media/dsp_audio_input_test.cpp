// The detector's start on the simulated audio device "/dev/vpdsp1" and the frames it reads.
#include "media/dsp_audio_input.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dtmf_forms.h"
#include "dtmf_run.h"
#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "sim/sim_device.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t SAMPLES_PER_FRAME = 2 * DSP_AUDIO_MAX_WORDS;

// A frame as the DSP delivers it: the word count in byte 2, then little-endian words from
// byte 6 whose high byte holds the earlier sample.
Bytes frame_of(const AlawSamples &samples, size_t first, size_t words) {
    Bytes frame(DSP_AUDIO_FRAME_SIZE, 0);
    frame[DSP_AUDIO_WORD_COUNT_OFFSET] = static_cast<uint8_t>(words);
    for (size_t i = 0; i < words; ++i) {
        frame[DSP_AUDIO_WORDS_OFFSET + 2 * i + 1] = samples[first + 2 * i];
        frame[DSP_AUDIO_WORDS_OFFSET + 2 * i] = samples[first + 2 * i + 1];
    }
    return frame;
}

AlawSamples varied_samples(size_t count) {
    AlawSamples samples(count);
    uint32_t state = 777;
    for (uint8_t &code : samples) {
        state = state * 1664525u + 1013904223u;
        code = static_cast<uint8_t>(state >> 24);
    }
    return samples;
}

// What a frame leaves in the detector.
ResonatorState detector_state() {
    return ResonatorState::of(dtmf_state());
}

class DspAudioInputTest : public ::testing::Test {
  protected:
    DspAudioInputTest() : peer(root.path(DTMF_AUDIO_DEVICE)) { dtmf_input_reset(); }
    ~DspAudioInputTest() override { close_audio_descriptors(); }

    // The descriptors dtmf_detect_init opened are never closed by the daemon; the test closes
    // those connected to the peer.
    void close_audio_descriptors() {
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_un address{};
            socklen_t length = sizeof address;
            if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
                address.sun_family == AF_UNIX && peer.path() == address.sun_path)
                device_close(fd);
        }
    }

    TempRoot root;
    SimDevice peer;
};

TEST_F(DspAudioInputTest, OpensTheDeviceWithTheAlawCodecAndMakesStoppedTimers) {
    ASSERT_TRUE(peer.ok());
    int channel = 0;
    DtmfRun run(nullptr, 0);
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    ASSERT_TRUE(peer.accept_connection());
    SimMessage message;
    ASSERT_TRUE(peer.receive(message));
    EXPECT_EQ(message.kind, SIM_IOCTL);
    EXPECT_EQ(message.request, 0x40045609u);
    EXPECT_EQ(message.payload, (Bytes{0x50, 0x00, 0x01, 0x00}));
    EXPECT_EQ(loop_sock_count(), 1);
    EXPECT_EQ(loop_timer_count(), 3);
    const DtmfDetector &d = dtmf_state();
    for (TimerHandle timer : {d.emit_timer, d.unmute_timer, d.continuous_timer})
        EXPECT_FALSE(timer_is_running(timer));
}

// Without a usable device the detector is absent: nothing registered, no timers.  The reason
// goes to standard error.
TEST(DspAudioInputFailure, AMissingOrRefusingDeviceLeavesTheDetectorOut) {
    for (const bool plain_file : {false, true}) {
        SCOPED_TRACE(plain_file ? "a plain file refuses the codec" : "no device");
        TempRoot root;
        dtmf_input_reset();
        if (plain_file) root.write_file(DTMF_AUDIO_DEVICE, "");
        LogCapture log;
        int channel = 0;
        DtmfRun run(nullptr, 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dtmf_detect_init(&channel), -1);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // One line; the reason of a refused request is not compared (an emulator has its own).
        const std::string expected =
            plain_file ? std::string("cannot set codec: ")
                       : "cannot open device /dev/vpdsp1: " + std::string(std::strerror(ENOENT));
        EXPECT_EQ(printed.rfind(expected, 0), 0u) << printed;
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        EXPECT_EQ(log.count(4, "cannot open vpdsp1"), 1);
        EXPECT_EQ(loop_sock_count(), 0);
        EXPECT_EQ(loop_timer_count(), 0);
    }
}

// Each word's high byte is decoded before its low byte, words in order, and no more words than
// the frame holds and the read delivered: the detector ends in the state that decoding the
// expected samples directly gives.
TEST_F(DspAudioInputTest, DecodesTheWordsOfAFrameInOrder) {
    struct FrameCase {
        const char *name;
        uint8_t announced;
        size_t bytes_read;
        size_t samples_decoded;
    };
    const FrameCase cases[] = {
        {"a full frame", DSP_AUDIO_MAX_WORDS, DSP_AUDIO_FRAME_SIZE, SAMPLES_PER_FRAME},
        {"ten words", 10, DSP_AUDIO_FRAME_SIZE, 20},
        {"more words announced than fit", 200, DSP_AUDIO_FRAME_SIZE, SAMPLES_PER_FRAME},
        {"a read shorter than announced", DSP_AUDIO_MAX_WORDS, 21, 14},
        {"a read of the header alone", DSP_AUDIO_MAX_WORDS, 6, 0},
        {"no words", 0, DSP_AUDIO_FRAME_SIZE, 0},
    };
    const AlawSamples samples = varied_samples(SAMPLES_PER_FRAME);
    int channel = 0;
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    ASSERT_TRUE(peer.accept_connection());
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes frame = frame_of(samples, 0, DSP_AUDIO_MAX_WORDS);
        frame[DSP_AUDIO_WORD_COUNT_OFFSET] = c.announced;
        frame.resize(c.bytes_read);

        dtmf_reset();
        ASSERT_TRUE(peer.send_read(frame));
        loop_advance(0);
        const ResonatorState through_device = detector_state();

        dtmf_reset();
        for (size_t n = 0; n < c.samples_decoded; ++n)
            dtmf_decode(&channel, alaw2linear(samples[n]));
        EXPECT_TRUE(through_device == detector_state());
    }
}

// A read error that will not pass (here the simulator has gone) is printed once; the device
// is closed and unregistered, so the loop is idle afterwards instead of serving a descriptor
// that stays readable.
TEST_F(DspAudioInputTest, ALastingReadErrorIsPrintedOnceAndEndsTheInput) {
    int channel = 0;
    DtmfRun run(nullptr, 0);
    ASSERT_EQ(dtmf_detect_init(&channel), 0);
    ASSERT_TRUE(peer.accept_connection());
    SimMessage codec;
    ASSERT_TRUE(peer.receive(codec));
    peer.close_connection();  // the device layer's reads now fail with EIO
    ::testing::internal::CaptureStderr();
    loop_advance(0);
    EXPECT_EQ(loop_run_once(0), 0);
    loop_advance(1000);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "read dsp error: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(loop_sock_count(), 0);
    EXPECT_EQ(dtmf_input_fd(), -1);
    EXPECT_TRUE(detector_state() == ResonatorState{});
    EXPECT_EQ(dtmf_state().count, 0);
}

// The device is opened once, by the first channel, and every call of the detector goes to
// that channel; a later channel opens nothing and keeps the DSP's own key events.
TEST_F(DspAudioInputTest, TheDetectorBelongsToTheFirstChannel) {
    int first_channel = 1;
    int later_channel = 2;
    DtmfRun run(nullptr, 0);
    ASSERT_EQ(dtmf_detect_init(&first_channel), 0);
    ASSERT_TRUE(peer.accept_connection());
    EXPECT_EQ(dtmf_detect_init(&later_channel), 0);
    EXPECT_FALSE(peer.accept_connection());
    EXPECT_EQ(loop_timer_count(), 3);
    EXPECT_EQ(loop_sock_count(), 1);

    AlawSamples signal = key_tone('5', 100);
    signal += silence(200);
    for (size_t first = 0; first + SAMPLES_PER_FRAME <= signal.size(); first += SAMPLES_PER_FRAME) {
        ASSERT_TRUE(peer.send_read(frame_of(signal, first, DSP_AUDIO_MAX_WORDS)));
        loop_advance(15);
    }
    loop_advance(200);

    const std::vector<DtmfCall> &calls = run.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, DtmfCallKind::MUTE);
    EXPECT_EQ(calls[1].kind, DtmfCallKind::UNMUTE);
    EXPECT_EQ(calls[2].kind, DtmfCallKind::KEY);
    EXPECT_EQ(calls[2].code, 5);
    for (const DtmfCall &call : calls) EXPECT_EQ(call.channel, &first_channel);
}

}  // namespace
