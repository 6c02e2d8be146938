// A simulated board for the playback tests: a temporary root on the virtual clock, the
// simulator's audio devices (served on the loop, or by hand), and two lines whose records are
// registered with the pump, each with a simulated control device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_dev.h"
#include "sim/sim_device.h"
#include "sim_audio.h"
#include "support/temp_root.h"

using Bytes = std::vector<uint8_t>;

constexpr int SCENARIO_LINES = 2;
constexpr int PUMP_TICK_MS = 40;

// `count` bytes that differ from their neighbours and from A-law silence, starting at `seed`.
Bytes prompt_bytes(size_t count, uint8_t seed);
// What the device should receive for `file`: its bytes, then silence to the end of the last
// frame.
Bytes padded_to_frames(const Bytes &file);

class AudioScenario : public ::testing::Test {
  protected:
    explicit AudioScenario(SimServe serve = SimServe::ON_LOOP);
    ~AudioScenario() override;

    // Writes a prompt file at the fixed path `path` (under the root).
    void write_prompt(const char *path, const Bytes &bytes) const;
    // Writes prompt_bytes(count, seed) at `path` and returns them.
    Bytes make_prompt(const char *path, size_t count, uint8_t seed) const;
    // Runs the loop on for `ms`, in steps of 10 ms so that a simulator served on the loop
    // takes every frame as it comes.
    void run_for(uint64_t ms);
    // The messages the control device of `line` has received.
    std::vector<SimMessage> control_messages(int line);

    AudioDev &record(int line) { return records_[static_cast<size_t>(line)]; }
    bool pump_running() const;

    TempRoot root;
    SimAudio sim;

  private:
    std::vector<AudioDev> records_;
    std::vector<std::unique_ptr<SimDevice>> controls_;
};
