#include "media/dtmf_resonators.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define DTMF_X86_VECTORS 1
#include <immintrin.h>
#endif

#include <array>

#include "media/alaw.h"

// Per-sample code: no floating point here, which the compiler checks.
#pragma GCC poison float double

namespace {

// Input scaling and the running mean of its magnitude.
constexpr int32_t INPUT_DIVISOR = 8;  // x = s / 8: |x| <= 4032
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
alignas(32) constexpr int32_t resonator_k[DTMF_RESONATORS] = {-3497, -3369, -3212, -3027,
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

// 32 bits hold every product for any input: with |x| <= 4032, the magnitudes of the impulse
// responses from x to `diff` and to `w - u` sum to less than 53 for every resonator, so both
// |diff * 3853| and |(w - u) * K| stay below 7 * 10^8.

// x of every A-law code.
constexpr std::array<int32_t, 256> make_scaled_alaw() {
    std::array<int32_t, 256> table{};
    for (size_t code = 0; code < table.size(); ++code)
        table[code] = alaw_table[code] / INPUT_DIVISOR;
    return table;
}
alignas(64) constexpr std::array<int32_t, 256> scaled_alaw = make_scaled_alaw();

int32_t scaled(uint8_t code) {
    return scaled_alaw[code];
}
int32_t scaled(int16_t s) {
    return s / INPUT_DIVISOR;
}

int32_t magnitude(int32_t value) {
    return value < 0 ? -value : value;
}

// The resonators one after the other.
class ScalarLanes {
  public:
    explicit ScalarLanes(const DtmfDetector &d) : avg_(d.avg) {
        for (int i = 0; i < DTMF_RESONATORS; ++i) {
            u_[i] = d.u[i];
            v_[i] = d.v[i];
            energy_[i] = d.energy[i];
        }
    }

    // One sample; the set of frequencies present.
    [[gnu::always_inline]] uint32_t step(int32_t x) {
        avg_ += (magnitude(x) - avg_) / AVG_WEIGHT;
        uint32_t mask = 0;
        for (int i = 0; i < DTMF_RESONATORS; ++i)
            if (resonate(i, x) > ENERGY_THRESHOLD && energy_[i] > avg_) mask |= 1u << i;
        return mask;
    }

    // One sample equal to the one before it.  A resonator whose values the sample left as
    // they were (a fixed point for this input) is marked in `settled` and not run again for
    // the rest of the run: an equal sample leaves it so too.  `*still`: nothing changed.
    [[gnu::always_inline]] uint32_t step_repeated(int32_t x, uint32_t &settled, bool *still) {
        const int32_t avg = avg_ + (magnitude(x) - avg_) / AVG_WEIGHT;
        const bool avg_still = avg == avg_;
        avg_ = avg;
        uint32_t mask = 0;
        for (int i = 0; i < DTMF_RESONATORS; ++i) {
            const uint32_t bit = 1u << i;
            if ((settled & bit) == 0) {
                const int32_t u = u_[i], v = v_[i], energy = energy_[i];
                resonate(i, x);
                if (u == u_[i] && v == v_[i] && energy == energy_[i]) settled |= bit;
            }
            if (energy_[i] > ENERGY_THRESHOLD && energy_[i] > avg) mask |= bit;
        }
        *still = avg_still && settled == ALL_RESONATORS;
        return mask;
    }

    void store(DtmfDetector &d) const {
        d.avg = avg_;
        for (int i = 0; i < DTMF_RESONATORS; ++i) {
            d.u[i] = u_[i];
            d.v[i] = v_[i];
            d.energy[i] = energy_[i];
        }
    }

  private:
    static constexpr uint32_t ALL_RESONATORS = (1u << DTMF_RESONATORS) - 1;

    // Resonator i over one sample; its new energy.
    [[gnu::always_inline]] int32_t resonate(int i, int32_t x) {
        const int32_t diff = x - v_[i];
        const int32_t damped = diff * RESONATOR_DAMPING / Q12_ONE;
        const int32_t w = x + damped;
        const int32_t g = (w - u_[i]) * resonator_k[i] / Q12_ONE;
        v_[i] = u_[i] + g;
        u_[i] = w + g;
        const int32_t y = diff - damped;
        energy_[i] += (magnitude(y) - energy_[i]) / ENERGY_WEIGHT;
        return energy_[i];
    }

    int32_t avg_;
    int32_t u_[DTMF_RESONATORS];
    int32_t v_[DTMF_RESONATORS];
    int32_t energy_[DTMF_RESONATORS];
};

// The resonators one after the other.  Within a run of equal samples (silence is a run of one
// code) a resonator that reached a fixed point for that input stops running (step_repeated),
// and once all of them and the mean stand still the rest of the run costs only its sets.
template <typename Sample>
void run_scalar(DtmfDetector &d, const Sample *samples, size_t n, uint8_t *sets) {
    ScalarLanes lanes(d);
    uint32_t settled = 0;
    size_t i = 0;
    while (i < n) {
        const int32_t x = scaled(samples[i]);
        if (i == 0 || scaled(samples[i - 1]) != x) {
            settled = 0;
            sets[i++] = static_cast<uint8_t>(lanes.step(x));
            continue;
        }
        bool still = false;
        const uint32_t mask = lanes.step_repeated(x, settled, &still);
        sets[i++] = static_cast<uint8_t>(mask);
        if (!still) continue;
        while (i < n && scaled(samples[i]) == x) sets[i++] = static_cast<uint8_t>(mask);
    }
    lanes.store(d);
}

#ifdef DTMF_X86_VECTORS

// t / 2^SHIFT truncated toward zero, in every lane: the magnitude shifted, the sign put back.
template <int SHIFT>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i divide(__m256i t) {
    return _mm256_sign_epi32(_mm256_srli_epi32(_mm256_abs_epi32(t), SHIFT), t);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_lanes(const int32_t *lanes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lanes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void store_lanes(int32_t *lanes, __m256i value) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), value);
}

// The eight resonators as the eight lanes of one vector; the mean of |x| is in every lane.
template <typename Sample>
[[gnu::target("avx2")]] void run_avx2(DtmfDetector &d, const Sample *samples, size_t n,
                                      uint8_t *sets) {
    const __m256i damping = _mm256_set1_epi32(RESONATOR_DAMPING);
    const __m256i k_size = _mm256_abs_epi32(load_lanes(resonator_k));
    const __m256i threshold = _mm256_set1_epi32(ENERGY_THRESHOLD);
    __m256i u = load_lanes(d.u);
    __m256i v = load_lanes(d.v);
    __m256i energy = load_lanes(d.energy);
    __m256i avg = _mm256_set1_epi32(d.avg);
#pragma GCC unroll 2
    for (size_t i = 0; i < n; ++i) {
        const __m256i x = _mm256_set1_epi32(scaled(samples[i]));
        avg = _mm256_add_epi32(avg, divide<AVG_SHIFT>(_mm256_sub_epi32(_mm256_abs_epi32(x), avg)));
        // damped = diff * 3853 / 4096: the sign of diff on |diff| * 3853 / 4096.
        const __m256i diff = _mm256_sub_epi32(x, v);
        const __m256i diff_size = _mm256_abs_epi32(diff);
        const __m256i damped_size =
            _mm256_srli_epi32(_mm256_mullo_epi32(diff_size, damping), Q12_SHIFT);
        const __m256i w = _mm256_add_epi32(x, _mm256_sign_epi32(damped_size, diff));
        // g = (w - u) * K / 4096 with K < 0: the sign of u - w on |u - w| * |K| / 4096.
        const __m256i turn = _mm256_sub_epi32(u, w);
        const __m256i g = _mm256_sign_epi32(
            _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(turn), k_size), Q12_SHIFT), turn);
        v = _mm256_add_epi32(u, g);
        u = _mm256_add_epi32(w, g);
        // |y| = |diff - damped| = |diff| - |damped|, as |damped| <= |diff| with the same sign.
        const __m256i y_size = _mm256_sub_epi32(diff_size, damped_size);
        energy = _mm256_add_epi32(energy, divide<ENERGY_SHIFT>(_mm256_sub_epi32(y_size, energy)));
        // Above 341 and above the mean: above the greater of the two.
        const __m256i present = _mm256_cmpgt_epi32(energy, _mm256_max_epi32(avg, threshold));
        // The sign bit of each lane, lane i to bit i.
        sets[i] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(present)));
    }
    store_lanes(d.u, u);
    store_lanes(d.v, v);
    store_lanes(d.energy, energy);
    d.avg = _mm256_cvtsi256_si32(avg);
}

bool vectors_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#else

bool vectors_available() {
    return false;
}

#endif

DtmfLanes lanes_in_use = vectors_available() ? DtmfLanes::VECTOR : DtmfLanes::SCALAR;

template <typename Sample>
void resonate(DtmfDetector &d, const Sample *samples, size_t n, uint8_t *sets) {
#ifdef DTMF_X86_VECTORS
    if (lanes_in_use == DtmfLanes::VECTOR) return run_avx2(d, samples, n, sets);
#endif
    run_scalar(d, samples, n, sets);
}

}  // namespace

void dtmf_resonate_alaw(DtmfDetector &d, const uint8_t *codes, size_t n, uint8_t *sets) {
    resonate(d, codes, n, sets);
}

void dtmf_resonate_linear(DtmfDetector &d, const int16_t *samples, size_t n, uint8_t *sets) {
    resonate(d, samples, n, sets);
}

DtmfLanes dtmf_lanes() {
    return lanes_in_use;
}

bool dtmf_use_lanes(DtmfLanes lanes) {
    if (lanes == DtmfLanes::VECTOR && !vectors_available()) return false;
    lanes_in_use = lanes;
    return true;
}
