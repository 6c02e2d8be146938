#include "media/dtmf_detector.h"

#include <climits>
#include <cstdlib>

#include "media/dtmf_keymap.h"

namespace {

// Input scaling and the running mean of its magnitude.
constexpr int32_t INPUT_DIVISOR = 8;  // x = s / 8: |x| <= 4032
constexpr int32_t AVG_WEIGHT = 128;

// Coefficients are fixed point with 12 fraction bits.
constexpr int32_t Q12_ONE = 4096;
// Damping of every resonator (0.9407): sets the width of each band.
constexpr int32_t RESONATOR_DAMPING = 3853;

// One resonator per DTMF frequency; K = -4096 * cos(2 * pi * f / 8000), truncated toward zero.
//
//   bit  0     1     2     3     4     5     6     7
//   Hz   697   770   852   941   1209  1336  1477  1633
constexpr int32_t resonator_k[DTMF_RESONATORS] = {-3497, -3369, -3212, -3027,
                                                  -2384, -2040, -1635, -1164};

// A frequency is present when the mean magnitude of its resonator's output is above this and
// above the mean magnitude of the input.
constexpr int32_t ENERGY_WEIGHT = 64;
constexpr int32_t ENERGY_THRESHOLD = 341;

// Start the timers "until stopped"; each callback stops its own.
constexpr int REPEATING = -1;

// 32 bits hold every product for any input: with |x| <= 4032, the magnitudes of the impulse
// responses from x to `diff` and to `w - u` sum to less than 53 for every resonator, so both
// |diff * 3853| and |(w - u) * K| stay below 7 * 10^8.

constexpr DtmfDetector fresh_detector() {
    DtmfDetector detector{};
    detector.mute_interval = DTMF_MUTE_INTERVAL_MS;
    return detector;
}

DtmfDetector detector = fresh_detector();

// Runs the eight resonators on x; the set of frequencies present.
uint8_t frequencies_present(DtmfDetector &d, int32_t x) {
    uint8_t mask = 0;
    for (int i = 0; i < DTMF_RESONATORS; ++i) {
        const int32_t diff = x - d.v[i];
        const int32_t damped = diff * RESONATOR_DAMPING / Q12_ONE;
        const int32_t w = x + damped;
        const int32_t g = (w - d.u[i]) * resonator_k[i] / Q12_ONE;
        d.v[i] = d.u[i] + g;
        d.u[i] = w + g;
        const int32_t y = diff - damped;
        d.energy[i] += (std::abs(y) - d.energy[i]) / ENERGY_WEIGHT;
        if (d.energy[i] > ENERGY_THRESHOLD && d.energy[i] > d.avg) mask |= 1u << i;
    }
    return mask;
}

// The same set as before: counts it when it is a valid key.
void follow_key(DtmfDetector &d, void *channel, uint8_t mask) {
    if (!dtmf_key_is_valid(dtmf_key_map[mask])) return;
    d.key_mask = mask;
    if (d.count < INT32_MAX) ++d.count;  // a tone of 74 hours must not overflow
    start_timer(d.emit_timer, REPEATING);
    set_timer_interval(d.unmute_timer, static_cast<uint64_t>(d.mute_interval));
    start_timer(d.unmute_timer, REPEATING);
    if (d.count == DTMF_MUTE_AFTER_SAMPLES) {
        d.hold = DTMF_HOLD_SAMPLES;
        if (d.sink.mg_mute != nullptr) d.sink.mg_mute(channel, 1);
    }
}

// Another set: ignored while `hold` lasts, else followed from now on.
void change_frequencies(DtmfDetector &d, uint8_t mask) {
    if (d.hold > 0) {
        --d.hold;
        return;
    }
    d.cur_mask = mask;
    if (d.count > 0) --d.count;
}

}  // namespace

DtmfDetector &dtmf_state() {
    return detector;
}

void dtmf_reset() {
    detector = fresh_detector();
}

void dtmf_set_sink(const DtmfSink &sink) {
    detector.sink = sink;
}

void dtmf_decode(void *channel, int16_t s) {
    DtmfDetector &d = detector;
    const int32_t x = s / INPUT_DIVISOR;
    d.avg += (std::abs(x) - d.avg) / AVG_WEIGHT;
    const uint8_t mask = frequencies_present(d, x);
    if (mask == d.cur_mask)
        follow_key(d, channel, mask);
    else
        change_frequencies(d, mask);
}
