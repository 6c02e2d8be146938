#include "media/dtmf_neon_lanes.h"

#include <arm_neon.h>
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "media/dtmf_resonator_constants.h"

// Per-sample code: no floating point here, which the compiler checks.
#pragma GCC poison float double

namespace {

using namespace dtmf_resonator;

// The value of `size` with the sign of `like`: (size ^ s) - s, s being -1 where like < 0.
int32x4_t with_sign_of(int32x4_t size, int32x4_t like) {
    const int32x4_t s = vshrq_n_s32(like, 31);
    return vsubq_s32(veorq_s32(size, s), s);
}

// Four resonators over one sample x; the lanes whose frequency is present are all ones.
struct FourLanes {
    int32x4_t u;
    int32x4_t v;
    int32x4_t energy;
    int32x4_t k_size;  // |K| of each lane

    [[gnu::always_inline]] uint32x4_t step(int32x4_t x, int32x4_t damping, int32x4_t above) {
        // damped = diff * 3853 / 4096: the sign of diff on |diff| * 3853 / 4096.
        const int32x4_t diff = vsubq_s32(x, v);
        const int32x4_t diff_size = vabsq_s32(diff);
        const int32x4_t damped_size = vshrq_n_s32(vmulq_s32(diff_size, damping), Q12_SHIFT);
        const int32x4_t w = vaddq_s32(x, with_sign_of(damped_size, diff));
        // g = (w - u) * K / 4096 with K < 0: the sign of u - w on |u - w| * |K| / 4096.
        const int32x4_t turn = vsubq_s32(u, w);
        const int32x4_t g =
            with_sign_of(vshrq_n_s32(vmulq_s32(vabsq_s32(turn), k_size), Q12_SHIFT), turn);
        v = vaddq_s32(u, g);
        u = vaddq_s32(w, g);
        // |y| = |diff| - |damped|, as |damped| <= |diff| with the same sign.  The energy's
        // step (|y| - energy) / 64 truncated: 63 added where it is negative, then shifted.
        const int32x4_t step = vsubq_s32(vsubq_s32(diff_size, damped_size), energy);
        const uint32x4_t bias =
            vshrq_n_u32(vreinterpretq_u32_s32(vshrq_n_s32(step, 31)), 32 - ENERGY_SHIFT);
        energy = vsraq_n_s32(energy, vaddq_s32(step, vreinterpretq_s32_u32(bias)), ENERGY_SHIFT);
        return vcgtq_s32(energy, above);
    }
};

int32_t magnitude(int32_t value) {
    return value < 0 ? -value : value;
}

template <typename Sample>
void run_neon(DtmfDetector &d, const Sample *samples, size_t n, uint8_t *sets) {
    const int32x4_t damping = vdupq_n_s32(RESONATOR_DAMPING);
    FourLanes low{vld1q_s32(d.u), vld1q_s32(d.v), vld1q_s32(d.energy),
                  vabsq_s32(vld1q_s32(resonator_k))};
    FourLanes high{vld1q_s32(d.u + 4), vld1q_s32(d.v + 4), vld1q_s32(d.energy + 4),
                   vabsq_s32(vld1q_s32(resonator_k + 4))};
    // Lane i of the two vectors to bit i.
    static const uint32_t low_bits[4] = {1, 2, 4, 8};
    static const uint32_t high_bits[4] = {16, 32, 64, 128};
    const uint32x4_t low_weight = vld1q_u32(low_bits);
    const uint32x4_t high_weight = vld1q_u32(high_bits);
    int32_t avg = d.avg;
    for (size_t i = 0; i < n; ++i) {
        const int32_t xs = scaled(samples[i]);
        avg += (magnitude(xs) - avg) / AVG_WEIGHT;
        const int32x4_t x = vdupq_n_s32(xs);
        // Above 341 and above the mean: above the greater of the two.
        const int32x4_t above = vdupq_n_s32(avg > ENERGY_THRESHOLD ? avg : ENERGY_THRESHOLD);
        const uint32x4_t bits = vorrq_u32(vandq_u32(low.step(x, damping, above), low_weight),
                                          vandq_u32(high.step(x, damping, above), high_weight));
        const uint32x2_t pairs = vpadd_u32(vget_low_u32(bits), vget_high_u32(bits));
        sets[i] = static_cast<uint8_t>(vget_lane_u32(vpadd_u32(pairs, pairs), 0));
    }
    vst1q_s32(d.u, low.u);
    vst1q_s32(d.v, low.v);
    vst1q_s32(d.energy, low.energy);
    vst1q_s32(d.u + 4, high.u);
    vst1q_s32(d.v + 4, high.v);
    vst1q_s32(d.energy + 4, high.energy);
    d.avg = avg;
}

}  // namespace

bool dtmf_neon_available() {
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}

void dtmf_neon_resonate_alaw(DtmfDetector &d, const uint8_t *codes, size_t n, uint8_t *sets) {
    run_neon(d, codes, n, sets);
}

void dtmf_neon_resonate_linear(DtmfDetector &d, const int16_t *samples, size_t n, uint8_t *sets) {
    run_neon(d, samples, n, sets);
}
