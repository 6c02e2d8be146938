// The numbers of the DTMF detector's resonators and the scaling of its input, shared by every
// form of the resonators (dtmf_resonators.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/alaw.h"
#include "media/dtmf_detector.h"

namespace dtmf_resonator {

// Input scaling and the running mean of its magnitude.
constexpr int32_t INPUT_DIVISOR = 8;  // x = s / 8: |x| <= 4096 (4032 for A-law)
constexpr int32_t AVG_WEIGHT = 128;
constexpr int AVG_SHIFT = 7;

// Coefficients are fixed point with 12 fraction bits.
constexpr int32_t Q12_ONE = 4096;
constexpr int Q12_SHIFT = 12;
// Damping of every resonator (0.9407): sets the width of each band.
constexpr int32_t RESONATOR_DAMPING = 3853;

// One resonator per DTMF frequency; K = -4096 * cos(2 * pi * f / 8000), truncated toward zero
// (all negative).
//
//   bit  0     1     2     3     4     5     6     7
//   Hz   697   770   852   941   1209  1336  1477  1633
alignas(32) inline constexpr int32_t resonator_k[DTMF_RESONATORS] = {-3497, -3369, -3212, -3027,
                                                                     -2384, -2040, -1635, -1164};

// A frequency is present when the mean magnitude of its resonator's output is above this and
// above the mean magnitude of the input.
constexpr int32_t ENERGY_WEIGHT = 64;
constexpr int ENERGY_SHIFT = 6;
constexpr int32_t ENERGY_THRESHOLD = 341;

static_assert(resonator_k[0] < 0 && resonator_k[1] < 0 && resonator_k[2] < 0 &&
              resonator_k[3] < 0 && resonator_k[4] < 0 && resonator_k[5] < 0 &&
              resonator_k[6] < 0 && resonator_k[7] < 0);
static_assert(AVG_WEIGHT == 1 << AVG_SHIFT && Q12_ONE == 1 << Q12_SHIFT &&
              ENERGY_WEIGHT == 1 << ENERGY_SHIFT);

// 32 bits hold every product for any input: with |x| <= 4096, the magnitudes of the impulse
// responses from x to `diff` and to `w - u` sum to less than 53 for every resonator, so both
// |diff * 3853| and |(w - u) * K| stay below 9 * 10^8.

// x of every A-law code.
constexpr std::array<int32_t, 256> make_scaled_alaw() {
    std::array<int32_t, 256> table{};
    for (size_t code = 0; code < table.size(); ++code)
        table[code] = alaw_table[code] / INPUT_DIVISOR;
    return table;
}
alignas(64) inline constexpr std::array<int32_t, 256> scaled_alaw = make_scaled_alaw();

inline int32_t scaled(uint8_t code) {
    return scaled_alaw[code];
}
inline int32_t scaled(int16_t s) {
    return s / INPUT_DIVISOR;
}

}  // namespace dtmf_resonator
