#include "media/dtmf_resonators.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define DTMF_X86_VECTORS 1
#include <immintrin.h>
#elif defined(__arm__) && defined(DTMF_HAVE_NEON_LANES)
#define DTMF_ARM_VECTORS 1
#include "media/dtmf_neon_lanes.h"
#endif

#include <array>
#include <climits>
#include <utility>

#include "media/dtmf_resonator_constants.h"

// Per-sample code: no floating point here, which the compiler checks.
#pragma GCC poison float double

namespace {

using namespace dtmf_resonator;

int32_t magnitude(int32_t value) {
    return value < 0 ? -value : value;
}

// t / 2^SHIFT truncated toward zero.  On 32-bit ARM as t plus a bias of 2^SHIFT - 1 when t is
// negative (its sign spread by an arithmetic shift, moved down by a logical one), shifted:
// with ARM's shifted operands two instructions, the last shift going into the next one.
// Elsewhere as the compiler divides.
template <int SHIFT>
[[gnu::always_inline]] inline int32_t divide(int32_t t) {
#if defined(__arm__)
    const auto bias = static_cast<int32_t>(static_cast<uint32_t>(t >> 31) >> (32 - SHIFT));
    return (t + bias) >> SHIFT;
#else
    return t / (1 << SHIFT);
#endif
}

// A resonator stands still under a repeated input x exactly when u = v = x and its energy is
// below 64: then diff, damped, w - u and g are all 0, u and v stay, y is 0 and the energy's
// step (0 - energy) / 64 truncates to 0.  No other state stands still: u stays only when
// w - u is 0 (|g| < |w - u| otherwise, as |K| < 4096), v then stays only when u = v, and w = v
// needs x - v + damped = 0, where damped has the sign of x - v and is no larger.  A resonator
// that stands still has an energy below 341: its frequency is not present.
constexpr int32_t STILL_ENERGY = ENERGY_WEIGHT;

template <int I>
[[gnu::always_inline]] inline bool stands_still(const DtmfDetector &d, int32_t x) {
    return d.u[I] == x && d.v[I] == x && d.energy[I] < STILL_ENERGY;
}

// Resonator I over sample x; 1 when its frequency is present: its energy above `above`, the
// greater of 341 and the mean.  Both lie in [0, 2^31), so above - energy wraps below 0 (its
// top bit set) exactly when the energy is the greater.
template <int I>
[[gnu::always_inline]] inline uint32_t resonate(DtmfDetector &d, int32_t x, uint32_t above) {
    const int32_t u = d.u[I];
    const int32_t diff = x - d.v[I];
    const int32_t damped = divide<Q12_SHIFT>(diff * RESONATOR_DAMPING);
    const int32_t w = x + damped;
    const int32_t g = divide<Q12_SHIFT>((w - u) * resonator_k[I]);
    d.v[I] = u + g;
    d.u[I] = w + g;
    const int32_t y = diff - damped;
    const int32_t energy = d.energy[I] + divide<ENERGY_SHIFT>(magnitude(y) - d.energy[I]);
    d.energy[I] = energy;
    return (above - static_cast<uint32_t>(energy)) >> 31;
}

// The mean of |x| over one more sample.
[[gnu::always_inline]] inline int32_t next_avg(int32_t avg, int32_t x) {
    return avg + (magnitude(x) - avg) / AVG_WEIGHT;
}

[[gnu::always_inline]] inline uint32_t above_of(int32_t avg) {
    return static_cast<uint32_t>(avg > ENERGY_THRESHOLD ? avg : ENERGY_THRESHOLD);
}

// The eight resonators one after the other, written out.  Their state stays in the detector:
// eight times three values do not fit the registers, and memory operands cost little.
class ScalarLanes {
  public:
    explicit ScalarLanes(DtmfDetector &d) : d_(d), avg_(d.avg) {}

    void store() const { d_.avg = avg_; }

    // One sample; the set of frequencies present.
    [[gnu::always_inline]] uint32_t step(int32_t x) {
        avg_ = next_avg(avg_, x);
        return all(x, above_of(avg_), std::make_integer_sequence<int, DTMF_RESONATORS>());
    }

    // One sample equal to the one before it: the resonators marked in `still` stand still
    // and are not run; those that come to stand still are marked.
    [[gnu::always_inline]] uint32_t step_repeated(int32_t x, uint32_t &still) {
        avg_ = next_avg(avg_, x);
        return unsettled(x, above_of(avg_), still,
                         std::make_integer_sequence<int, DTMF_RESONATORS>());
    }

    // The mean alone, for a sample that leaves every resonator standing still; true when the
    // mean stands still too.
    [[gnu::always_inline]] bool step_mean(int32_t x) {
        const int32_t avg = next_avg(avg_, x);
        const bool still = avg == avg_;
        avg_ = avg;
        return still;
    }

    static constexpr uint32_t ALL_STILL = (1u << DTMF_RESONATORS) - 1;

  private:
    template <int... I>
    [[gnu::always_inline]] uint32_t all(int32_t x, uint32_t above,
                                        std::integer_sequence<int, I...>) {
        // From resonator 7 down, each shifting the bits before it up by one.
        uint32_t mask = 0;
        ((mask = mask * 2 + resonate<DTMF_RESONATORS - 1 - I>(d_, x, above)), ...);
        return mask;
    }

    template <int I>
    [[gnu::always_inline]] uint32_t one_unsettled(int32_t x, uint32_t above, uint32_t &still) {
        constexpr uint32_t BIT = 1u << I;
        if ((still & BIT) != 0) return 0;
        const uint32_t present = resonate<I>(d_, x, above) << I;
        if (stands_still<I>(d_, x)) still |= BIT;
        return present;
    }

    template <int... I>
    [[gnu::always_inline]] uint32_t unsettled(int32_t x, uint32_t above, uint32_t &still,
                                              std::integer_sequence<int, I...>) {
        return (one_unsettled<I>(x, above, still) | ...);
    }

    DtmfDetector &d_;
    int32_t avg_;
};

// The resonators one after the other.  Within a run of equal samples (silence is a run of one
// code) a resonator that stands still is not run again; once all of them stand still the
// samples' sets are empty and only the mean moves, and once it stands still too the rest of
// the run costs only its sets.
#if defined(__arm__) && defined(__thumb2__)
// On 32-bit ARM the ARM instruction set: its conditional instructions need no IT before them.
#define DTMF_SCALAR_TARGET gnu::target("arm"), gnu::noinline
#else
#define DTMF_SCALAR_TARGET
#endif

template <typename Sample>
[[DTMF_SCALAR_TARGET]] void run_scalar(DtmfDetector &d, const Sample *samples, size_t n,
                                       uint8_t *sets) {
    ScalarLanes lanes(d);
    // Before the first sample: no x is this.
    int32_t last = INT32_MIN;
    size_t i = 0;
    while (i < n) {
        const int32_t x = scaled(samples[i]);
        if (x != last) {
            last = x;
            sets[i++] = static_cast<uint8_t>(lanes.step(x));
            continue;
        }
        uint32_t still = 0;
        while (i < n && still != ScalarLanes::ALL_STILL && scaled(samples[i]) == x)
            sets[i++] = static_cast<uint8_t>(lanes.step_repeated(x, still));
        if (still != ScalarLanes::ALL_STILL) continue;
        bool mean_still = false;
        while (i < n && !mean_still && scaled(samples[i]) == x) {
            mean_still = lanes.step_mean(x);
            sets[i++] = 0;
        }
        while (i < n && scaled(samples[i]) == x) sets[i++] = 0;
    }
    lanes.store();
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

#elif defined(DTMF_ARM_VECTORS)

bool vectors_available() {
    return dtmf_neon_available();
}

void run_vectors(DtmfDetector &d, const uint8_t *codes, size_t n, uint8_t *sets) {
    dtmf_neon_resonate_alaw(d, codes, n, sets);
}

void run_vectors(DtmfDetector &d, const int16_t *samples, size_t n, uint8_t *sets) {
    dtmf_neon_resonate_linear(d, samples, n, sets);
}

#else

bool vectors_available() {
    return false;
}

#endif

DtmfLanes lanes_in_use = vectors_available() ? DtmfLanes::VECTOR : DtmfLanes::SCALAR;

template <typename Sample>
void resonate(DtmfDetector &d, const Sample *samples, size_t n, uint8_t *sets) {
#if defined(DTMF_X86_VECTORS)
    if (lanes_in_use == DtmfLanes::VECTOR) return run_avx2(d, samples, n, sets);
#elif defined(DTMF_ARM_VECTORS)
    if (lanes_in_use == DtmfLanes::VECTOR) return run_vectors(d, samples, n, sets);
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
