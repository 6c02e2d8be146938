// Prompts and music on a simulated line, on virtual time: what the audio device receives,
// frame by frame, compared with the prompt file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "audio_scenario.h"
#include "heap_counter.h"
#include "media/audio_frame.h"
#include "media/prompt_names.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "sim_wav.h"
#include "support/log_capture.h"

namespace {

using PlaybackTest = AudioScenario;

constexpr uint32_t CODEC_OPEN = 0x10050u;
constexpr uint32_t CODEC_CLOSE = 0xFF0000u;

// The frame header fields of a line, in order, from the first frame on: kind 1, 40 words,
// sequence numbers counting from `first_seq`, time stamps in steps of 40 after `first_seq`'s,
// zero after the payload.
void expect_frame_headers(const SimAudioLine &line, uint8_t first_seq = 0) {
    for (size_t n = 0; n < line.frames.size(); ++n) {
        SCOPED_TRACE(n);
        const SimAudioFrame &frame = line.frames[n];
        EXPECT_EQ(frame.kind, 1);
        EXPECT_EQ(frame.words, 40);
        EXPECT_EQ(frame.seq, static_cast<uint8_t>(first_seq + n));
        EXPECT_EQ(frame.timestamp, static_cast<uint16_t>(40 * (first_seq + n + 1)));
        EXPECT_TRUE(frame.tail_zero);
        EXPECT_EQ(frame.first_sample, 80 * n);
    }
}

TEST_F(PlaybackTest, APromptPlaysToItsEndFilledWithSilence) {
    const Bytes file = make_prompt("/usr/au/busy.au", 1000, 7);
    ivr_now(&record(0), PROMPT_BUSY, 0);
    EXPECT_TRUE(pump_running());
    run_for(400);
    const SimAudioLine &line = sim.line(0);
    ASSERT_EQ(line.frames.size(), 13u);  // 12 frames of 80 bytes and one of 40
    expect_frame_headers(line);
    EXPECT_EQ(line.samples, padded_to_frames(file));
    EXPECT_EQ(line.codec_settings, (std::vector<uint32_t>{CODEC_OPEN}));
    // Finished, the device stays open until the next stop.
    EXPECT_EQ(record(0).playing, 0);
    EXPECT_GE(record(0).data_fd, 0);
    run_for(200);
    EXPECT_EQ(sim.line(0).frames.size(), 13u);

    dsp_stop_music(&record(0));
    run_for(10);
    EXPECT_FALSE(pump_running());
    EXPECT_EQ(record(0).data_fd, -1);
    EXPECT_EQ(record(0).data, nullptr);
    EXPECT_EQ(sim.line(0).codec_settings, (std::vector<uint32_t>{CODEC_OPEN, CODEC_CLOSE}));
    EXPECT_EQ(sim.line(0).closes, 1);
}

// Four frames each 40 ms, the first at 40 ms: playback keeps real time.
TEST_F(PlaybackTest, EachTickSendsFortyMillisecondsOfAudio) {
    make_prompt("/usr/au/music.au", 8000, 1);
    ivr_now(&record(0), PROMPT_MUSIC, 0);
    run_for(39);
    EXPECT_EQ(sim.line(0).frames.size(), 0u);
    for (int tick = 1; tick <= 5; ++tick) {
        run_for(PUMP_TICK_MS);
        EXPECT_EQ(sim.line(0).frames.size(), 4u * tick);
    }
}

TEST_F(PlaybackTest, APromptStoppedEarlyEndsAtTheFrameReached) {
    const Bytes file = make_prompt("/usr/au/passwd.au", 40000, 3);  // 5 s
    ivr_now(&record(0), PROMPT_PASSWD, 0);
    run_for(1000);
    dsp_stop_music(&record(0));
    run_for(1000);
    const SimAudioLine &line = sim.line(0);
    ASSERT_EQ(line.frames.size(), 100u);
    expect_frame_headers(line);
    EXPECT_EQ(line.samples, Bytes(file.begin(), file.begin() + 8000));
    EXPECT_EQ(line.closes, 1);
}

// A short file plays as one frame; a file of 100 bytes as two, the last holding 20.
TEST_F(PlaybackTest, ShortFilesPlayAsWholeFrames) {
    for (const size_t size : {size_t{1}, size_t{79}, size_t{80}, size_t{81}, size_t{100}}) {
        SCOPED_TRACE(size);
        sim.clear(0);
        const Bytes file = make_prompt("/usr/au/enter.au", size, static_cast<uint8_t>(size));
        LogCapture log;
        ivr_now(&record(0), PROMPT_ENTER, 0);
        run_for(200);
        EXPECT_EQ(sim.line(0).samples, padded_to_frames(file));
        const std::string short_line =
            "file: /usr/au/enter.au holds " + std::to_string(size) + " bytes, less than a frame";
        EXPECT_EQ(log.count(4, short_line), size < 80 ? 1 : 0);
        dsp_stop_music(&record(0));
        run_for(10);
    }
}

// Looped music starts again from its first byte right after its last frame, in the same
// tick, until it is stopped; stopping stops the pump.
TEST_F(PlaybackTest, MusicLoopsWithoutAGapUntilStopped) {
    const Bytes file = make_prompt("/usr/au/music.au", 200, 9);  // three frames, the last 40 bytes
    ivr_now(&record(0), PROMPT_MUSIC, 1);
    run_for(400);  // 10 ticks, 40 frames
    ASSERT_EQ(sim.line(0).frames.size(), 40u);
    expect_frame_headers(sim.line(0));
    Bytes expected;
    while (expected.size() < 40 * 80) {
        const Bytes once = padded_to_frames(file);
        expected.insert(expected.end(), once.begin(), once.end());
    }
    expected.resize(40 * 80);
    EXPECT_EQ(sim.line(0).samples, expected);
    EXPECT_EQ(record(0).playing, 1);

    dsp_stop_music(&record(0));
    EXPECT_FALSE(pump_running());
    run_for(400);
    EXPECT_EQ(sim.line(0).frames.size(), 40u);
    EXPECT_EQ(sim.line(0).closes, 1);
}

// A playback started over another stops it first; the counters run on across playbacks.
TEST_F(PlaybackTest, ANewPromptReplacesThePlayingOneAndTheCountersRunOn) {
    make_prompt("/usr/au/music.au", 8000, 1);
    const Bytes busy = make_prompt("/usr/au/busy.au", 160, 2);
    ivr_now(&record(0), PROMPT_MUSIC, 1);
    run_for(80);
    ivr_now(&record(0), PROMPT_BUSY, 0);
    run_for(80);
    const SimAudioLine &line = sim.line(0);
    ASSERT_EQ(line.frames.size(), 10u);
    expect_frame_headers(line);
    EXPECT_EQ(Bytes(line.samples.begin() + 8 * 80, line.samples.end()), busy);
    EXPECT_EQ(line.opens, 2);
    EXPECT_EQ(line.closes, 1);
}

TEST_F(PlaybackTest, TwoLinesPlayOnTheirOwnDevicesAndThePumpStopsAfterBoth) {
    make_prompt("/usr/au/music.au", 800, 4);
    const Bytes busy = make_prompt("/usr/au/busy.au", 8000, 5);
    ivr_now(&record(0), PROMPT_MUSIC, 1);
    run_for(80);
    ivr_now(&record(1), PROMPT_BUSY, 0);
    run_for(120);
    EXPECT_EQ(sim.line(0).frames.size(), 20u);
    EXPECT_EQ(sim.line(1).frames.size(), 12u);
    expect_frame_headers(sim.line(1));  // its own counters
    EXPECT_EQ(sim.line(1).samples, Bytes(busy.begin(), busy.begin() + 12 * 80));

    dsp_stop_music(&record(0));
    EXPECT_TRUE(pump_running());
    run_for(40);
    EXPECT_EQ(sim.line(0).frames.size(), 20u);
    EXPECT_EQ(sim.line(1).frames.size(), 16u);
    dsp_stop_music(&record(1));
    EXPECT_FALSE(pump_running());
}

// A prompt scheduled with ivr starts after its delay, once; a stop before then cancels it and
// a second ivr replaces it.
TEST_F(PlaybackTest, ScheduledPromptsStartAfterTheirDelay) {
    make_prompt("/usr/au/passwd.au", 80, 1);
    make_prompt("/usr/au/wrong_pw.au", 80, 2);
    dsp_stop_music(&record(0));  // never played: touches no device
    EXPECT_TRUE(control_messages(0).empty());

    ivr(&record(0), PROMPT_PASSWD, 0, 1500);
    run_for(1490);
    dsp_stop_music(&record(0));
    run_for(1000);
    EXPECT_EQ(sim.line(0).opens, 0);

    ivr(&record(0), PROMPT_PASSWD, 0, 1500);
    run_for(1000);
    ivr(&record(0), PROMPT_WRONG_PW, 0, -1);  // 500 ms
    run_for(499);
    EXPECT_EQ(sim.line(0).opens, 0);
    run_for(1);
    EXPECT_EQ(record(0).data_fd >= 0, true);
    EXPECT_STREQ(record(0).ivr_path, "");
    run_for(3000);
    EXPECT_EQ(sim.line(0).opens, 1);
    EXPECT_EQ(sim.line(0).samples, prompt_bytes(80, 2));
}

// Served by hand, the simulator takes frames only when the test lets it.
class StalledDeviceTest : public AudioScenario {
  protected:
    StalledDeviceTest() : AudioScenario(SimServe::BY_HAND) {}
};

// A device that cannot take frames (the simulator stops reading) costs those frames, counted,
// with one log line for the burst; the pump goes on in real time and the loop never waits.
TEST_F(StalledDeviceTest, AFullDeviceDropsFramesWithOneLineForTheBurst) {
    const Bytes file = make_prompt("/usr/au/music.au", 8000 * 60, 6);  // a minute
    LogCapture log;
    ivr_now(&record(0), PROMPT_MUSIC, 0);
    run_for(40);
    sim.poll();
    run_for(10000);  // nothing taken: the device fills up
    const uint64_t dropped = audio_dropped_frames(0);
    EXPECT_GT(dropped, 0u);
    for (int step = 0; step < 100; ++step) {
        sim.poll();
        run_for(10);
    }
    sim.poll();
    const SimAudioLine &line = sim.line(0);
    // Every frame of the 11.04 s was sent or dropped; the position moved with the clock.
    EXPECT_EQ(line.frames.size() + dropped, 1104u);
    EXPECT_EQ(audio_dropped_frames(0), dropped);
    EXPECT_EQ(record(0).pos, 1104 * 80);
    int burst_lines = 0;
    for (const LoggedLine &l : log.lines())
        if (l.message.rfind("channel 0 audio frames dropped: ", 0) == 0) ++burst_lines;
    EXPECT_EQ(burst_lines, 1);
    // Each frame that arrived carries the part of the file that its time stamp says.
    for (const SimAudioFrame &frame : line.frames) {
        const size_t n = frame.timestamp / 40u - 1;
        ASSERT_EQ(Bytes(line.samples.begin() + static_cast<long>(frame.first_sample),
                        line.samples.begin() + static_cast<long>(frame.first_sample) + 80),
                  Bytes(file.begin() + static_cast<long>(n * 80),
                        file.begin() + static_cast<long>(n * 80 + 80)))
            << "frame " << n;
    }
    EXPECT_EQ(line.frames.back().timestamp, static_cast<uint16_t>(1104 * 40));
}

// The pump allocates nothing while it plays a file.
TEST_F(StalledDeviceTest, ThePumpAllocatesNothingPerFrame) {
    make_prompt("/usr/au/music.au", 8000 * 10, 8);
    ivr_now(&record(0), PROMPT_MUSIC, 1);
    run_for(40);
    sim.poll();  // the simulator's own bookkeeping stays out of the count
    const uint64_t before = heap_allocations();
    for (int tick = 0; tick < 50; ++tick) loop_advance(PUMP_TICK_MS);
    EXPECT_EQ(heap_allocations(), before);
    sim.poll();
    EXPECT_EQ(sim.line(0).frames.size(), 4u + 200u);
    EXPECT_EQ(audio_dropped_frames(0), 0u);
}

// What the simulator keeps can be heard: a WAV file of the line, silence where the device
// was closed between two playbacks.
TEST_F(PlaybackTest, TheLineCanBeSavedAsAWavFile) {
    const Bytes first = make_prompt("/usr/au/busy.au", 800, 1);
    const Bytes second = make_prompt("/usr/au/enter.au", 400, 2);
    ivr_now(&record(0), PROMPT_BUSY, 0);
    run_for(1000);
    ivr_now(&record(0), PROMPT_ENTER, 0);
    run_for(1000);
    const Bytes heard = sim.heard(0);
    ASSERT_EQ(heard.size(), 8000u + 400u);
    EXPECT_EQ(Bytes(heard.begin(), heard.begin() + 800), first);
    EXPECT_EQ(Bytes(heard.begin() + 800, heard.begin() + 8000), Bytes(7200, ALAW_SILENCE));
    EXPECT_EQ(Bytes(heard.begin() + 8000, heard.end()), second);
    const std::string wav = root.dir() + "/line0.wav";
    ASSERT_TRUE(sim.save_wav(0, wav));
    Bytes read;
    std::string error;
    ASSERT_TRUE(read_alaw_file(wav, read, error)) << error;
    EXPECT_EQ(read, heard);
}

// A line's audio counts from the simulator's start, not from the clock's zero: a board laid
// out an hour into the clock's life hears its first prompt at once, without an hour of
// silence before it.
TEST(SimAudioStart, TheAudioCountsFromTheSimulatorsStart) {
    TempRoot root;
    loop_advance(3600 * 1000);
    SimAudio sim(1);
    ASSERT_TRUE(sim.ok());
    const int fd = device_open("/dev/vpdsp0", O_RDWR);
    ASSERT_GE(fd, 0);
    loop_advance(500);
    const Bytes samples = prompt_bytes(DSP_PLAY_FRAME_SAMPLES, 3);
    uint8_t frame[DSP_AUDIO_FRAME_SIZE];
    build_play_frame(frame, samples.data(), static_cast<int>(samples.size()), 0, 0, 40);
    ASSERT_EQ(device_write(fd, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
    loop_advance(10);
    const Bytes heard = sim.heard(0);
    ASSERT_EQ(heard.size(), 500u * 8 + samples.size())
        << "half a second of silence, then the frame";
    EXPECT_EQ(Bytes(heard.begin() + 500 * 8, heard.end()), samples);
    device_close(fd);
}

}  // namespace
