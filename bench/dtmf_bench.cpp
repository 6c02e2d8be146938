// Cost of the DTMF detector per sample and per second of audio (8000 samples), on silence, on
// a key tone (every sample restarts two timers) and on a keyed second of audio with its timers
// firing; with the allocations per sample, which must stay 0 (global operator new is counted
// here).  The keyed second allocates per key, not per sample: the first start of a stopped
// timer makes its queue entry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"

namespace {

uint64_t allocations = 0;

constexpr int SAMPLES_PER_SECOND = 8000;
constexpr double TONE_AMPLITUDE = 4000.0;

// The A-law code whose expansion is nearest to `value`.
uint8_t nearest_alaw(double value) {
    uint8_t best = 0;
    for (int code = 0; code < 256; ++code)
        if (std::fabs(alaw2linear(static_cast<uint8_t>(code)) - value) <
            std::fabs(alaw2linear(best) - value))
            best = static_cast<uint8_t>(code);
    return best;
}

// One second of audio: `tone_ms` of 770 + 1336 Hz (key 5) in every 200 ms, silence between.
std::vector<uint8_t> second_of_audio(int tone_ms) {
    std::vector<uint8_t> samples(SAMPLES_PER_SECOND);
    for (size_t n = 0; n < samples.size(); ++n) {
        const bool in_tone = static_cast<int>(n % 1600) < tone_ms * 8;
        const double t = static_cast<double>(n) / SAMPLES_PER_SECOND;
        const double value = in_tone ? TONE_AMPLITUDE * (std::sin(2 * std::numbers::pi * 770 * t) +
                                                         std::sin(2 * std::numbers::pi * 1336 * t))
                                     : 0.0;
        samples[n] = nearest_alaw(value);
    }
    return samples;
}

int channel = 0;

void fresh_detector() {
    loop_use_virtual_clock();
    dtmf_reset();
    dtmf_timers_init(&channel, DTMF_MIN_T_GAP_DEFAULT_MS);
}

// `allocations_made` were counted over the timed loop alone (adding counters allocates).
void report(benchmark::State &state, uint64_t allocations_made) {
    const auto samples = static_cast<double>(state.iterations()) * SAMPLES_PER_SECOND;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = static_cast<double>(allocations_made) / samples;
}

// One iteration decodes one second of audio with the clock standing still (as in one frame):
// the time per iteration is the cost of a second of audio.
void run_still(benchmark::State &state, const std::vector<uint8_t> &audio) {
    fresh_detector();
    for (uint8_t code : audio) dtmf_decode(&channel, alaw2linear(code));  // timers running
    const uint64_t before = allocations;
    for (auto _ : state) {
        for (uint8_t code : audio) dtmf_decode(&channel, alaw2linear(code));
        benchmark::DoNotOptimize(dtmf_state().count);
    }
    report(state, allocations - before);
}

void BM_dtmf_silence(benchmark::State &state) {
    run_still(state, second_of_audio(0));
}
BENCHMARK(BM_dtmf_silence);

void BM_dtmf_key_tone(benchmark::State &state) {
    run_still(state, second_of_audio(200));
}
BENCHMARK(BM_dtmf_key_tone);

// Keys of 100 ms every 200 ms, the clock advancing 1 ms every 8 samples: mutes, unmutes and
// keys happen.  The timers' own work is counted in.
void BM_dtmf_keyed_second_on_the_clock(benchmark::State &state) {
    const std::vector<uint8_t> audio = second_of_audio(100);
    fresh_detector();
    const uint64_t before = allocations;
    for (auto _ : state) {
        for (size_t n = 0; n < audio.size(); ++n) {
            if (n % 8 == 0) loop_advance(1);
            dtmf_decode(&channel, alaw2linear(audio[n]));
        }
    }
    report(state, allocations - before);
}
BENCHMARK(BM_dtmf_keyed_second_on_the_clock);

}  // namespace

// Out of line, so that the compiler does not pair the malloc and free of these replacements
// with the new and delete expressions that call them.
[[gnu::noinline]] void *operator new(std::size_t size) {
    ++allocations;
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
[[gnu::noinline]] void operator delete(void *block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}
