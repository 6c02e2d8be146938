// Cost of the playback pump per line and per second of playback, with 1, 4 and 8 lines
// playing looped music into the simulator's audio devices (one 40 ms tick writes 4 frames per
// line; the simulator is served by hand, outside the timed part), and the cost of building one
// frame alone.  MemoryPerLine reports the heap that one playing line holds: its prompt, loaded
// whole, and the device layer's record of its open device; the line's record itself is part
// of the channel.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/audio_dev.h"
#include "media/audio_frame.h"
#include "media/prompt_names.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim_audio.h"

namespace {

constexpr int TICK_MS = 40;
constexpr int TICKS_PER_SECOND = 1000 / TICK_MS;
constexpr int TICKS_BETWEEN_DRAINS = 16;  // 64 frames a line: well inside a device's buffer
constexpr int PROMPT_SECONDS = 60;

// A temporary root with a music prompt of PROMPT_SECONDS, on the virtual clock.
class BenchRoot {
  public:
    BenchRoot() {
        char pattern[] = "/tmp/ata-bench-XXXXXX";
        dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        set_root_dir(dir_);
        device_reset();
        loop_use_virtual_clock();
        log_set_threshold(0);
        std::filesystem::create_directories(dir_ + "/usr/au");
        std::ofstream music(dir_ + "/usr/au/music.au", std::ios::binary);
        for (int n = 0; n < PROMPT_SECONDS * 8000; ++n) music.put(static_cast<char>(n * 7));
    }
    ~BenchRoot() {
        device_reset();
        loop_use_virtual_clock();
        set_root_dir("/");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    BenchRoot(const BenchRoot &) = delete;
    BenchRoot &operator=(const BenchRoot &) = delete;

  private:
    std::string dir_;
};

// `lines` lines playing looped music.
class PlayingLines {
  public:
    PlayingLines(SimAudio &sim, int lines) : sim_(sim), records_(static_cast<size_t>(lines)) {
        audio_reset_for_tests();
        audio_dev_init();
        for (int line = 0; line < lines; ++line) {
            AudioDev &record = records_[static_cast<size_t>(line)];
            record = AudioDev{};
            record.ctl_fd = -1;
            register_audio(&record, line);
            ivr_now(&record, PROMPT_MUSIC, 1);
        }
    }
    ~PlayingLines() {
        for (AudioDev &record : records_) dsp_stop_music(&record);
    }
    PlayingLines(const PlayingLines &) = delete;
    PlayingLines &operator=(const PlayingLines &) = delete;

    // Lets the simulator take what the lines sent.
    void drain() { sim_.poll(); }
    int lines() const { return static_cast<int>(records_.size()); }
    uint64_t frames_received() {
        uint64_t frames = 0;
        for (int line = 0; line < lines(); ++line) frames += sim_.line(line).frames.size();
        return frames;
    }

  private:
    SimAudio &sim_;
    std::vector<AudioDev> records_;
};

void BM_PumpTick(benchmark::State &state) {
    BenchRoot root;
    SimAudio sim(static_cast<int>(state.range(0)), SimServe::BY_HAND);
    PlayingLines playing(sim, static_cast<int>(state.range(0)));
    int ticks = 0;
    for (auto _ : state) {
        loop_advance(TICK_MS);
        if (++ticks % TICKS_BETWEEN_DRAINS == 0) {
            state.PauseTiming();
            playing.drain();
            state.ResumeTiming();
        }
    }
    playing.drain();
    const double line_seconds =
        static_cast<double>(state.iterations()) * playing.lines() / TICKS_PER_SECOND;
    state.counters["per_line_second"] =
        benchmark::Counter(line_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames"] = static_cast<double>(playing.frames_received());
    state.counters["dropped"] = static_cast<double>(audio_dropped_frames(0));
}
BENCHMARK(BM_PumpTick)->Arg(1)->Arg(4)->Arg(8);

void BM_BuildFrame(benchmark::State &state) {
    std::vector<uint8_t> data(8000, 0x55);
    uint8_t frame[DSP_AUDIO_FRAME_SIZE];
    int pos = 0;
    uint8_t seq = 0;
    for (auto _ : state) {
        build_play_frame(frame, data.data(), static_cast<int>(data.size()), pos, seq++, 40);
        benchmark::DoNotOptimize(frame);
        pos = (pos + DSP_PLAY_FRAME_SAMPLES) % static_cast<int>(data.size());
    }
}
BENCHMARK(BM_BuildFrame);

void BM_MemoryPerLine(benchmark::State &state) {
    BenchRoot root;
    const int lines = static_cast<int>(state.range(0));
    SimAudio sim(lines, SimServe::BY_HAND);
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        PlayingLines playing(sim, lines);
        held = mallinfo2().uordblks - before;
    }
    const double per_line = static_cast<double>(held) / lines;
    const double prompt = PROMPT_SECONDS * 8000;
    state.counters["record_bytes"] = sizeof(AudioDev);
    state.counters["prompt_bytes"] = prompt;
    // Beyond the prompt: the record (here on the heap, in the daemon inside the channel) and
    // the device layer's entry for the open device.
    state.counters["heap_per_line"] = per_line;
    state.counters["beyond_prompt"] = per_line - prompt;
}
BENCHMARK(BM_MemoryPerLine)->Arg(1)->Arg(8)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
