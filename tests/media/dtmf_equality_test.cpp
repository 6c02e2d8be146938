// The daemon's detector against its literal form (dtmf_reference.h), sample by sample, on long
// random recordings full of keys: every way of feeding it (one sample at a time, runs of a
// millisecond or of a DSP frame, a recording's resonators first and its sets after), with the
// vector and the one-after-the-other resonators, must give the same calls at the same samples
// and times, in the same order, and the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dtmf_forms.h"
#include "dtmf_reference.h"
#include "dtmf_tones.h"
#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_resonators.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"
#include "support/temp_root.h"

namespace {

constexpr double SAMPLE_RATE_HZ = 8000.0;
constexpr double LOW_HZ[4] = {697.0, 770.0, 852.0, 941.0};
constexpr double HIGH_HZ[4] = {1209.0, 1336.0, 1477.0, 1633.0};
constexpr int SETTLE_MS = 800;

// A recording of `seconds`: keys of 20 to 160 ms at levels from barely there to full scale,
// with twist between their two tones and noise under them, silences, noise bursts, single and
// triple tones and clipped square waves, in random order, each followed by a short pause.
AlawSamples random_recording(uint32_t seed, int seconds) {
    std::mt19937 rng(seed);
    auto uniform = [&rng](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng);
    };
    auto pick = [&rng](int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); };
    std::vector<double> signal;
    const auto total = static_cast<size_t>(seconds * SAMPLE_RATE_HZ);
    while (signal.size() < total) {
        const int kind = pick(20);
        const auto ms = static_cast<size_t>(kind < 12 ? uniform(20, 160) : uniform(5, 250));
        const size_t start = signal.size();
        signal.resize(start + ms * TEST_SAMPLES_PER_MS, 0.0);
        std::vector<double> hz;
        double level = uniform(600, 12000);
        double twist = uniform(0.5, 2.0);
        double noise = uniform(0, 800);
        if (kind < 12) {
            hz = {LOW_HZ[pick(4)], HIGH_HZ[pick(4)]};
        } else if (kind < 15) {
            noise = uniform(0, 60);  // near silence
        } else if (kind < 17) {
            noise = uniform(2000, 20000);
        } else if (kind < 19) {
            hz = {LOW_HZ[pick(4)], HIGH_HZ[pick(4)], kind == 17 ? LOW_HZ[pick(4)] : 1000.0};
            if (pick(2) == 0) hz.resize(1);
        } else {
            hz = {LOW_HZ[pick(4)]};
            level = 40000;  // clipped: a square wave
            twist = 1.0;
            noise = 0;
        }
        const double phase = uniform(0, 2 * std::numbers::pi);
        for (size_t n = start; n < signal.size(); ++n) {
            const double t = static_cast<double>(n - start) / SAMPLE_RATE_HZ;
            double value = uniform(-noise, noise);
            for (size_t k = 0; k < hz.size(); ++k)
                value +=
                    (k == 1 ? level * twist : level) *
                    std::sin(2 * std::numbers::pi * hz[k] * t + phase * static_cast<double>(k));
            signal[n] = value;
        }
        // A pause after each: near silence of 5 to 150 ms.
        const auto pause = static_cast<size_t>(uniform(5, 150)) * TEST_SAMPLES_PER_MS;
        const double hiss = uniform(0, 40);
        for (size_t n = 0; n < pause; ++n) signal.push_back(uniform(-hiss, hiss));
    }
    AlawSamples samples(total);
    for (size_t n = 0; n < total; ++n)
        samples[n] =
            linear2alaw(static_cast<int>(std::lround(std::clamp(signal[n], -32768.0, 32767.0))));
    return samples;
}

enum class Call { MUTE, UNMUTE, KEY };

struct Event {
    Call call;
    int code;
    uint64_t ms;      // the clock when it was made
    uint64_t sample;  // the sample that asked for a mute; 0 for the timers' calls
    int32_t count;
    bool operator==(const Event &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Event &e) {
    static const char *const names[] = {"mute", "unmute", "key"};
    return out << names[static_cast<int>(e.call)] << " code " << e.code << " at " << e.ms
               << " ms, sample " << e.sample << ", count " << e.count;
}

// What the algorithm keeps, and which of its timers run.
struct State {
    ResonatorState resonators;
    uint8_t cur_mask;
    int32_t count;
    int32_t hold;
    uint8_t key_mask;
    int32_t mute_interval;
    bool emit_running;
    bool unmute_running;
    bool continuous_running;

    static State of(const DtmfDetector &d) {
        State s{};
        s.resonators = ResonatorState::of(d);
        s.cur_mask = d.cur_mask;
        s.count = d.count;
        s.hold = d.hold;
        s.key_mask = d.key_mask;
        s.mute_interval = d.mute_interval;
        s.emit_running = timer_is_running(d.emit_timer);
        s.unmute_running = timer_is_running(d.unmute_timer);
        s.continuous_running = timer_is_running(d.continuous_timer);
        return s;
    }
    bool operator==(const State &) const = default;
};

// The sink of both forms records here.  `mute_sample` tells the sample that asked for a mute.
std::vector<Event> *recorded = nullptr;
uint64_t (*mute_sample)() = nullptr;
int32_t (*current_count)() = nullptr;

void record_mute(void *, int mute) {
    recorded->push_back({mute != 0 ? Call::MUTE : Call::UNMUTE, -1, loop_now_ms(),
                         mute != 0 ? mute_sample() : 0, current_count()});
}

void record_key(void *, int code) {
    recorded->push_back({Call::KEY, code, loop_now_ms(), 0, current_count()});
}

// How the samples reach the detector: in blocks of `block` samples, the clock moving
// `step_ms` before every block but the first (a recording: 8 and 1; DSP frames: 122 and 15).
struct Schedule {
    size_t block;
    uint64_t step_ms;
};

struct Outcome {
    std::vector<Event> events;
    std::vector<State> states;  // after each sample (the reference) or each block
};

int token = 0;  // the channel of the runs

uint64_t reference_sample = 0;

Outcome run_reference(const AlawSamples &audio, Schedule schedule, int gap_ms) {
    Outcome out;
    loop_use_virtual_clock();
    dtmf_reference_reset();
    dtmf_reference_set_sink({record_mute, record_key});
    dtmf_reference_timers_init(&token, gap_ms);
    recorded = &out.events;
    mute_sample = [] { return reference_sample; };
    current_count = [] { return dtmf_reference_state().count; };
    for (size_t n = 0; n < audio.size(); ++n) {
        if (n > 0 && n % schedule.block == 0) loop_advance(schedule.step_ms);
        reference_sample = n;
        dtmf_reference_decode(&token, alaw2linear(audio[n]));
        out.states.push_back(State::of(dtmf_reference_state()));
    }
    loop_advance(SETTLE_MS);
    out.states.push_back(State::of(dtmf_reference_state()));
    dtmf_reference_reset();
    return out;
}

enum class Form { SAMPLES, BLOCKS, RECORDING };

const char *form_name(Form form) {
    return form == Form::SAMPLES  ? "one sample at a time"
           : form == Form::BLOCKS ? "dtmf_decode_alaw on each block"
                                  : "dtmf_frequencies_alaw, then dtmf_follow_recording";
}

// The daemon's detector; the states after every sample (one at a time) or every block (a
// recording: every chunk of 997 samples, which splits milliseconds), then after the settling.
Outcome run_detector(Form form, const AlawSamples &audio, Schedule schedule, int gap_ms,
                     std::vector<size_t> &state_samples) {
    Outcome out;
    loop_use_virtual_clock();
    dtmf_reset();
    dtmf_set_sink({record_mute, record_key});
    dtmf_timers_init(&token, gap_ms);
    recorded = &out.events;
    mute_sample = [] { return dtmf_state().samples_decoded - 1; };
    current_count = [] { return dtmf_state().count; };
    state_samples.clear();
    if (form == Form::RECORDING) {
        constexpr size_t CHUNK = 997;
        std::vector<uint8_t> sets(CHUNK);
        for (size_t first = 0; first < audio.size(); first += CHUNK) {
            const size_t n = std::min(CHUNK, audio.size() - first);
            dtmf_frequencies_alaw(audio.data() + first, n, sets.data());
            dtmf_follow_recording(&token, sets.data(), n, first);
            state_samples.push_back(first + n - 1);
            out.states.push_back(State::of(dtmf_state()));
        }
    } else {
        for (size_t first = 0; first < audio.size(); first += schedule.block) {
            if (first > 0) loop_advance(schedule.step_ms);
            const size_t n = std::min(schedule.block, audio.size() - first);
            if (form == Form::BLOCKS) {
                dtmf_decode_alaw(&token, audio.data() + first, n);
                state_samples.push_back(first + n - 1);
                out.states.push_back(State::of(dtmf_state()));
                continue;
            }
            for (size_t k = first; k < first + n; ++k) {
                dtmf_decode(&token, alaw2linear(audio[k]));
                state_samples.push_back(k);
                out.states.push_back(State::of(dtmf_state()));
            }
        }
    }
    loop_advance(SETTLE_MS);
    state_samples.push_back(audio.size());
    out.states.push_back(State::of(dtmf_state()));
    dtmf_reset();
    return out;
}

void expect_same(const Outcome &reference, const Outcome &fast,
                 const std::vector<size_t> &state_samples) {
    EXPECT_EQ(fast.events, reference.events);
    ASSERT_EQ(fast.states.size(), state_samples.size());
    for (size_t i = 0; i < state_samples.size(); ++i)
        ASSERT_TRUE(fast.states[i] == reference.states[state_samples[i]])
            << "state after sample " << state_samples[i];
}

struct EqualityCase {
    uint32_t seed;
    int seconds;
    int gap_ms;
};

class DtmfEqualityTest : public ::testing::TestWithParam<EqualityCase> {
  protected:
    TempRoot root;
    DtmfLanesKept lanes_kept_;
};

// A gap of 40 ms makes the key and the end of the mute fall due at the same moment: their
// order is the order of the timers' last restarts.
TEST_P(DtmfEqualityTest, EveryFormDeliversAsTheLiteralDetector) {
    const EqualityCase &c = GetParam();
    const AlawSamples audio = random_recording(c.seed, c.seconds);
    const Schedule recording{DTMF_SAMPLES_PER_MS, 1};
    const Outcome reference = run_reference(audio, recording, c.gap_ms);
    ASSERT_GE(std::count_if(reference.events.begin(), reference.events.end(),
                            [](const Event &e) { return e.call == Call::KEY; }),
              c.seconds)
        << "the recording holds too few keys to compare on";
    std::vector<size_t> state_samples;
    for (const DtmfLanes lanes : dtmf_lanes_here()) {
        ASSERT_TRUE(dtmf_use_lanes(lanes));
        for (const Form form : {Form::SAMPLES, Form::BLOCKS, Form::RECORDING}) {
            SCOPED_TRACE(std::string(form_name(form)) + ", " + dtmf_lanes_name(lanes));
            const Outcome fast = run_detector(form, audio, recording, c.gap_ms, state_samples);
            expect_same(reference, fast, state_samples);
        }
    }
}

// The DSP's frames: 122 samples decoded at one reading of the clock, 15 ms apart.
TEST_P(DtmfEqualityTest, FramesDeliverAsTheLiteralDetector) {
    const EqualityCase &c = GetParam();
    const AlawSamples audio = random_recording(c.seed + 1000, c.seconds);
    const Schedule frames{2 * 61, 15};
    const Outcome reference = run_reference(audio, frames, c.gap_ms);
    std::vector<size_t> state_samples;
    for (const DtmfLanes lanes : dtmf_lanes_here()) {
        SCOPED_TRACE(dtmf_lanes_name(lanes));
        ASSERT_TRUE(dtmf_use_lanes(lanes));
        const Outcome fast = run_detector(Form::BLOCKS, audio, frames, c.gap_ms, state_samples);
        expect_same(reference, fast, state_samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, DtmfEqualityTest,
                         ::testing::Values(EqualityCase{1, 4, 60}, EqualityCase{2, 4, 40},
                                           EqualityCase{3, 3, 20}, EqualityCase{4, 3, 100},
                                           EqualityCase{5, 3, 60}, EqualityCase{6, 3, 45},
                                           EqualityCase{7, 3, 40}, EqualityCase{8, 3, 99}));

}  // namespace
