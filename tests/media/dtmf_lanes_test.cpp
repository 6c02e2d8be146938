// Every form of the resonators (one after the other, and the vector where this processor has
// it) against the literal detector (dtmf_reference.h) on random inputs: random codes and
// samples, long runs of one value (where the forms skip what stands still), the loudest values
// of A-law and of 16 bits, and keys that die away into silence.  Each sample's set of
// frequencies and the state after every run must be those of the literal detector, whatever
// the lengths of the runs the input arrives in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dtmf_forms.h"
#include "dtmf_reference.h"
#include "dtmf_tones.h"
#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_resonators.h"
#include "support/temp_root.h"

namespace {

using Samples = std::vector<int16_t>;

constexpr uint8_t ALAW_SILENCE[] = {0xD5, 0x55};  // +8, -8
constexpr uint8_t ALAW_LOUDEST[] = {0xAA, 0x2A};  // +32256, -32256

int pick(std::mt19937 &rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

uint8_t random_code(std::mt19937 &rng) {
    return static_cast<uint8_t>(pick(rng, 0, 255));
}

// The inputs, as A-law codes (`alaw`) or as 16-bit samples.
struct Input {
    std::vector<uint8_t> codes;
    Samples samples;
    bool alaw;
};

Input alaw_input(std::vector<uint8_t> codes) {
    return {std::move(codes), {}, true};
}

Input random_codes(std::mt19937 &rng) {
    std::vector<uint8_t> codes(20000);
    for (uint8_t &code : codes) code = random_code(rng);
    return alaw_input(codes);
}

// Runs of 1 to 3000 equal codes: silence, the loudest codes, any code.
Input runs_of_codes(std::mt19937 &rng) {
    std::vector<uint8_t> codes;
    while (codes.size() < 60000) {
        const int kind = pick(rng, 0, 2);
        const uint8_t code = kind == 0   ? ALAW_SILENCE[pick(rng, 0, 1)]
                             : kind == 1 ? ALAW_LOUDEST[pick(rng, 0, 1)]
                                         : random_code(rng);
        const int length = pick(rng, 0, 3) == 0 ? pick(rng, 1, 8) : pick(rng, 1, 3000);
        codes.insert(codes.end(), static_cast<size_t>(length), code);
    }
    return alaw_input(codes);
}

// Square waves of full scale, half periods of 1 to 40 samples, between runs of silence.
Input loudest_squares(std::mt19937 &rng) {
    std::vector<uint8_t> codes;
    while (codes.size() < 40000) {
        const int half = pick(rng, 1, 40);
        const int halves = pick(rng, 1, 60);
        for (int h = 0; h < halves; ++h)
            codes.insert(codes.end(), static_cast<size_t>(half), ALAW_LOUDEST[h % 2]);
        codes.insert(codes.end(), static_cast<size_t>(pick(rng, 1, 1500)),
                     ALAW_SILENCE[pick(rng, 0, 1)]);
    }
    return alaw_input(codes);
}

// Keys from quiet to clipped, each dying away in a run of silence long enough for every
// resonator to stand still, or cut short by the next.
Input keys_into_silence(std::mt19937 &rng) {
    static const char keypad[] = "123A456B789C*0#D";
    AlawSamples codes;
    for (int n = 0; n < 40; ++n) {
        const double level = std::uniform_real_distribution<double>(300, 40000)(rng);
        codes += key_tone(keypad[pick(rng, 0, 15)], pick(rng, 5, 120), level);
        codes.insert(codes.end(), static_cast<size_t>(pick(rng, 1, 4000)),
                     ALAW_SILENCE[pick(rng, 0, 1)]);
    }
    return alaw_input(codes);
}

Input random_samples(std::mt19937 &rng) {
    Samples samples(20000);
    for (int16_t &s : samples) s = static_cast<int16_t>(pick(rng, INT16_MIN, INT16_MAX));
    return {{}, samples, false};
}

// Runs of 1 to 3000 samples of one x (s / 8): the loudest of 16 bits, near zero, or any; the
// samples of a run differ in the bits that the scaling drops.
Input runs_of_samples(std::mt19937 &rng) {
    constexpr int X_MAX = INT16_MAX / 8;
    constexpr int X_MIN = INT16_MIN / 8;
    Samples samples;
    while (samples.size() < 60000) {
        const int kind = pick(rng, 0, 2);
        const int x = kind == 0   ? (pick(rng, 0, 1) == 0 ? X_MAX : X_MIN)
                      : kind == 1 ? pick(rng, -2, 2)
                                  : pick(rng, X_MIN, X_MAX);
        const int low = x > 0 ? 8 * x : 8 * x - 7;
        const int high = x < 0 ? 8 * x : 8 * x + 7;
        const int length = pick(rng, 0, 3) == 0 ? pick(rng, 1, 8) : pick(rng, 1, 3000);
        for (int n = 0; n < length; ++n)
            samples.push_back(static_cast<int16_t>(std::clamp(
                pick(rng, low, high), static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX))));
    }
    return {{}, samples, false};
}

struct InputCase {
    const char *name;
    Input (*make)(std::mt19937 &);
    uint32_t seed;
};

void PrintTo(const InputCase &c, std::ostream *out) {
    *out << c.name << ", seed " << c.seed;
}

// The literal detector's state of the resonators after each sample, and its sets.
using Resonance = ResonatorState;

// Bit i: resonator i's energy above 341 and above the mean.
uint8_t set_of(const Resonance &r) {
    uint8_t mask = 0;
    for (int i = 0; i < DTMF_RESONATORS; ++i)
        if (r.energy[i] > 341 && r.energy[i] > r.avg) mask = static_cast<uint8_t>(mask | 1u << i);
    return mask;
}

int16_t linear_of(const Input &input, size_t n) {
    return input.alaw ? alaw2linear(input.codes[n]) : input.samples[n];
}

size_t length_of(const Input &input) {
    return input.alaw ? input.codes.size() : input.samples.size();
}

int token = 0;

std::vector<Resonance> run_literal(const Input &input) {
    dtmf_reference_reset();
    dtmf_reference_timers_init(&token, 60);
    std::vector<Resonance> after;
    for (size_t n = 0; n < length_of(input); ++n) {
        dtmf_reference_decode(&token, linear_of(input, n));
        after.push_back(Resonance::of(dtmf_reference_state()));
    }
    dtmf_reference_reset();
    return after;
}

class DtmfLanesTest : public ::testing::TestWithParam<InputCase> {
  protected:
    TempRoot root;
    DtmfLanesKept lanes_kept_;
};

TEST_P(DtmfLanesTest, EveryFormResonatesAsTheLiteralDetector) {
    const InputCase &c = GetParam();
    std::mt19937 rng(c.seed);
    const Input input = c.make(rng);
    const std::vector<Resonance> literal = run_literal(input);
    const size_t total = length_of(input);
    for (const DtmfLanes lanes : dtmf_lanes_here()) {
        SCOPED_TRACE(dtmf_lanes_name(lanes));
        ASSERT_TRUE(dtmf_use_lanes(lanes));
        DtmfDetector d{};
        std::vector<uint8_t> sets(total);
        std::mt19937 runs(c.seed + 1);
        for (size_t first = 0; first < total;) {
            const size_t n = std::min(total - first, static_cast<size_t>(pick(runs, 1, 400)));
            if (input.alaw)
                dtmf_resonate_alaw(d, input.codes.data() + first, n, sets.data() + first);
            else
                dtmf_resonate_linear(d, input.samples.data() + first, n, sets.data() + first);
            first += n;
            ASSERT_EQ(Resonance::of(d), literal[first - 1]) << "after sample " << first - 1;
        }
        for (size_t n = 0; n < total; ++n) ASSERT_EQ(sets[n], set_of(literal[n])) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DtmfLanesTest,
                         ::testing::Values(InputCase{"random_codes", random_codes, 1},
                                           InputCase{"runs_of_codes", runs_of_codes, 2},
                                           InputCase{"runs_of_codes_again", runs_of_codes, 3},
                                           InputCase{"loudest_squares", loudest_squares, 4},
                                           InputCase{"keys_into_silence", keys_into_silence, 5},
                                           InputCase{"random_samples", random_samples, 6},
                                           InputCase{"runs_of_samples", runs_of_samples, 7}),
                         [](const ::testing::TestParamInfo<InputCase> &param) {
                             return std::string(param.param.name);
                         });

}  // namespace
