// Cost of the DTMF detector per second of audio (8000 samples), in its literal form
// ("reference": every sample runs the resonators one after the other and restarts two timers)
// and in the daemon's form ("fast"), with the allocations per sample, which must stay 0
// (global operator new is counted here; the allocations of a first start of a stopped timer
// come per key, not per sample).  The counter "per_audio_second" is the time that one second
// of audio costs.
//
// - still: one second decoded with the clock standing still (as in DSP frames: the fast form
//   takes frames of 122 samples), on silence and on a key tone;
// - clocked: the clock moving 1 ms every 8 samples (as ata-tool on a recording: the fast form
//   resonates a chunk, then follows its sets), on a second with a key every 200 ms and on the
//   20 s tape of bench/dtmf_instructions.sh; mutes, unmutes and keys happen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "../tests/media/dtmf_reference.h"
#include "dtmf_tape_audio.h"
#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_resonators.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"

namespace {

uint64_t allocations = 0;

constexpr int SAMPLES_PER_SECOND = 8000;
constexpr size_t FRAME_SAMPLES = 122;
constexpr size_t CHUNK_SAMPLES = 4096;

enum class Form { REFERENCE, FAST, FAST_SCALAR };

// One second: `tone_ms` of key 5 in every 200 ms, silence between.
AlawSamples second_of_audio(int tone_ms) {
    AlawSamples samples;
    for (int period = 0; period < 5; ++period) {
        if (tone_ms > 0) samples += key_tone('5', tone_ms);
        if (tone_ms < 200) samples += silence(200 - tone_ms);
    }
    return samples;
}

int channel = 0;

void fresh_detector(Form form) {
    loop_use_virtual_clock();
    if (form == Form::REFERENCE) {
        dtmf_reference_reset();
        dtmf_reference_timers_init(&channel, DTMF_MIN_T_GAP_DEFAULT_MS);
        return;
    }
    dtmf_use_lanes(form == Form::FAST_SCALAR ? DtmfLanes::SCALAR : DtmfLanes::VECTOR);
    dtmf_reset();
    dtmf_timers_init(&channel, DTMF_MIN_T_GAP_DEFAULT_MS);
}

// `allocations_made` were counted over the timed loop alone (adding counters allocates).
void report(benchmark::State &state, size_t samples_per_iteration, uint64_t allocations_made) {
    const double samples =
        static_cast<double>(state.iterations()) * static_cast<double>(samples_per_iteration);
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["per_audio_second"] = benchmark::Counter(
        samples / SAMPLES_PER_SECOND, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = static_cast<double>(allocations_made) / samples;
}

// The whole audio at one reading of the clock.
void decode_still(Form form, const AlawSamples &audio) {
    if (form == Form::REFERENCE) {
        for (uint8_t code : audio) dtmf_reference_decode(&channel, alaw2linear(code));
        return;
    }
    for (size_t first = 0; first < audio.size(); first += FRAME_SAMPLES)
        dtmf_decode_alaw(&channel, audio.data() + first,
                         std::min(FRAME_SAMPLES, audio.size() - first));
}

// The audio with the clock moving 1 ms every 8 samples; `first` is the index of its first
// sample in the run.
void decode_clocked(Form form, const AlawSamples &audio, uint64_t first) {
    if (form == Form::REFERENCE) {
        for (size_t n = 0; n < audio.size(); ++n) {
            if ((first + n) % DTMF_SAMPLES_PER_MS == 0 && first + n > 0) loop_advance(1);
            dtmf_reference_decode(&channel, alaw2linear(audio[n]));
        }
        return;
    }
    uint8_t sets[CHUNK_SAMPLES];
    for (size_t start = 0; start < audio.size(); start += CHUNK_SAMPLES) {
        const size_t n = std::min(CHUNK_SAMPLES, audio.size() - start);
        dtmf_frequencies_alaw(audio.data() + start, n, sets);
        dtmf_follow_recording(&channel, sets, n, first + start);
    }
}

void BM_still(benchmark::State &state, Form form, int tone_ms) {
    const AlawSamples audio = second_of_audio(tone_ms);
    fresh_detector(form);
    decode_still(form, audio);  // the timers running
    const uint64_t before = allocations;
    for (auto _ : state) {
        decode_still(form, audio);
        benchmark::ClobberMemory();
    }
    report(state, audio.size(), allocations - before);
}

void BM_clocked(benchmark::State &state, Form form, bool tape) {
    const AlawSamples audio = tape ? dtmf_tape_block() : second_of_audio(100);
    fresh_detector(form);
    uint64_t first = 0;
    const uint64_t before = allocations;
    for (auto _ : state) {
        decode_clocked(form, audio, first);
        first += audio.size();
    }
    report(state, audio.size(), allocations - before);
}

BENCHMARK_CAPTURE(BM_still, reference_silence, Form::REFERENCE, 0);
BENCHMARK_CAPTURE(BM_still, fast_silence, Form::FAST, 0);
BENCHMARK_CAPTURE(BM_still, fast_scalar_silence, Form::FAST_SCALAR, 0);
BENCHMARK_CAPTURE(BM_still, reference_key_tone, Form::REFERENCE, 200);
BENCHMARK_CAPTURE(BM_still, fast_key_tone, Form::FAST, 200);
BENCHMARK_CAPTURE(BM_still, fast_scalar_key_tone, Form::FAST_SCALAR, 200);
BENCHMARK_CAPTURE(BM_clocked, reference_keyed_second, Form::REFERENCE, false);
BENCHMARK_CAPTURE(BM_clocked, fast_keyed_second, Form::FAST, false);
BENCHMARK_CAPTURE(BM_clocked, fast_scalar_keyed_second, Form::FAST_SCALAR, false);
BENCHMARK_CAPTURE(BM_clocked, reference_tape, Form::REFERENCE, true);
BENCHMARK_CAPTURE(BM_clocked, fast_tape, Form::FAST, true);
BENCHMARK_CAPTURE(BM_clocked, fast_scalar_tape, Form::FAST_SCALAR, true);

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
