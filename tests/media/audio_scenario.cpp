/*
 * Builds the simulated lines for the playback tests and moves their virtual time. The constructor
 * connects each record to its control device and registers it with the pump; tests then write
 * prompts, start playback and call run_for to let frames flow.
 */
#include "audio_scenario.h"

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media/audio_table.h"
#include "platform/device.h"
#include "platform/event_loop.h"

namespace {

constexpr uint64_t STEP_MS = 10;

}  // namespace

// Each byte is the previous value times 5 plus 3, modulo 256: seed 1 gives 8, 43, 218, 69. A
// silence byte is replaced only in the output, so the sequence itself runs on unchanged.
Bytes prompt_bytes(size_t count, uint8_t seed) {
    Bytes bytes(count);
    uint8_t value = seed;
    for (uint8_t &byte : bytes) {
        value = static_cast<uint8_t>(value * 5 + 3);
        byte = value == ALAW_SILENCE ? static_cast<uint8_t>(value + 1) : value;
    }
    return bytes;
}

Bytes padded_to_frames(const Bytes &file) {
    Bytes padded = file;
    // Rounds up to whole frames: with 80-sample frames, 100 bytes need 2 and an empty file none.
    const size_t frames = (file.size() + DSP_PLAY_FRAME_SAMPLES - 1) / DSP_PLAY_FRAME_SAMPLES;
    padded.resize(frames * DSP_PLAY_FRAME_SAMPLES, ALAW_SILENCE);
    return padded;
}

AudioScenario::AudioScenario(SimServe serve)
    : sim(SCENARIO_LINES, serve), records_(SCENARIO_LINES) {
    EXPECT_TRUE(sim.ok());
    audio_reset_for_tests();
    audio_dev_init();
    for (int line = 0; line < SCENARIO_LINES; ++line) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/vpdspctl%d", line);
        // The simulated device must exist before device_open can connect to its path.
        controls_.push_back(std::make_unique<SimDevice>(root.path(path)));
        AudioDev &r = record(line);
        r = AudioDev{};
        r.ctl_fd = device_open(path, O_RDWR);
        EXPECT_TRUE(controls_.back()->accept_connection());
        register_audio(&r, line);
    }
}

AudioScenario::~AudioScenario() {
    for (AudioDev &r : records_) {
        dsp_stop_music(&r);
        device_close(r.ctl_fd);
    }
}

void AudioScenario::write_prompt(const char *path, const Bytes &bytes) const {
    root.write_file(path, std::string(bytes.begin(), bytes.end()));
}

Bytes AudioScenario::make_prompt(const char *path, size_t count, uint8_t seed) const {
    Bytes bytes = prompt_bytes(count, seed);
    write_prompt(path, bytes);
    return bytes;
}

void AudioScenario::run_for(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += STEP_MS)
        loop_advance(ms - done < STEP_MS ? ms - done : STEP_MS);
    loop_advance(0);
}

std::vector<SimMessage> AudioScenario::control_messages(int line) {
    return controls_[static_cast<size_t>(line)]->receive_all();
}

bool AudioScenario::pump_running() const {
    return audio_table().itimer_running != 0;
}
