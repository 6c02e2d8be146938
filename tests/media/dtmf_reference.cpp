/*
 * Each sample given to dtmf_reference_decode is scaled down, run through the resonators and turned
 * into a bit mask of the frequencies present. A mask equal to cur_mask goes to follow_key, which
 * counts it if it is a key and restarts the timers; a different one goes to change_frequencies.
 * The key itself leaves through model_emit, once emit_timer runs out with no further sample
 * counted. All of this shares the one static model, so the reset comes first, then the sink and
 * the timers, then the samples, with the loop advanced in between.
 */
#include "dtmf_reference.h"

#include <climits>
#include <cstdlib>

#include "media/dtmf_keymap.h"
#include "media/dtmf_timers.h"
#include "platform/event_loop.h"

namespace {

constexpr int32_t INPUT_DIVISOR = 8;
constexpr int32_t AVG_WEIGHT = 128;
constexpr int32_t Q12_ONE = 4096;
constexpr int32_t RESONATOR_DAMPING = 3853;
constexpr int32_t resonator_k[DTMF_RESONATORS] = {-3497, -3369, -3212, -3027,
                                                  -2384, -2040, -1635, -1164};
constexpr int32_t ENERGY_WEIGHT = 64;
constexpr int32_t ENERGY_THRESHOLD = 341;
constexpr int REPEATING = -1;

DtmfDetector fresh_model() {
    DtmfDetector model{};
    model.mute_interval = DTMF_MUTE_INTERVAL_MS;
    return model;
}

DtmfDetector model = fresh_model();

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
        // Integer division drops a difference below 64, so an energy of 341 passes the threshold
        // only when the magnitude of y is at least 405: (405 - 341) / 64 = 1.
        d.energy[i] += (std::abs(y) - d.energy[i]) / ENERGY_WEIGHT;
        if (d.energy[i] > ENERGY_THRESHOLD && d.energy[i] > d.avg) mask |= 1u << i;
    }
    return mask;
}

void follow_key(DtmfDetector &d, void *channel, uint8_t mask) {
    // A steady mask that is no key changes nothing here, so timers started by the last counted
    // sample can run out.
    if (!dtmf_key_is_valid(dtmf_key_map[mask])) return;
    d.key_mask = mask;
    if (d.count < INT32_MAX) ++d.count;
    start_timer(d.emit_timer, REPEATING);
    set_timer_interval(d.unmute_timer, static_cast<uint64_t>(d.mute_interval));
    start_timer(d.unmute_timer, REPEATING);
    if (d.count == DTMF_MUTE_AFTER_SAMPLES) {
        d.hold = DTMF_HOLD_SAMPLES;
        if (d.sink.mg_mute != nullptr) d.sink.mg_mute(channel, 1);
    }
}

// While hold lasts, differing samples use it up and leave cur_mask and count alone. Once it is 0,
// a one-sample flicker costs two counts: 20 falls to 19 on the odd mask and to 18 on the return to
// the old one.
void change_frequencies(DtmfDetector &d, uint8_t mask) {
    if (d.hold > 0) {
        --d.hold;
        return;
    }
    d.cur_mask = mask;
    if (d.count > 0) --d.count;
}

void model_emit(void *channel) {
    DtmfDetector &d = model;
    stop_timer(d.emit_timer);
    const char key = dtmf_key_map[d.key_mask];
    if (d.count > DTMF_KEY_MIN_SAMPLES && key != DTMF_BAD_KEY) {
        // Takes effect when follow_key next restarts unmute_timer; a mute already running out
        // keeps its interval.
        d.mute_interval = DTMF_SEQUENCE_MUTE_INTERVAL_MS;
        start_timer(d.continuous_timer, REPEATING);
        if (d.sink.fxo_channel_processKey != nullptr)
            d.sink.fxo_channel_processKey(channel, keycode_conver(key));
    }
    // Cleared even when no key was delivered, so that the counts of a tone too short do not add to
    // the next one.
    d.count = 0;
    d.key_mask = 0;
    d.cur_mask = 0;
    d.hold = 0;
}

void model_unmute(void *channel) {
    DtmfDetector &d = model;
    stop_timer(d.unmute_timer);
    d.hold = DTMF_HOLD_SAMPLES;
    if (d.sink.mg_mute != nullptr) d.sink.mg_mute(channel, 0);
}

void model_sequence_over(void *) {
    DtmfDetector &d = model;
    stop_timer(d.continuous_timer);
    d.mute_interval = DTMF_MUTE_INTERVAL_MS;
}

void replace_timer(TimerHandle &timer, uint64_t interval_ms, void *channel,
                   timer_callback callback) {
    if (timer != nullptr) destroy_timer(timer);
    timer = create_timer(interval_ms, channel, callback);
}

}  // namespace

DtmfDetector &dtmf_reference_state() {
    return model;
}

void dtmf_reference_reset() {
    model = fresh_model();
}

void dtmf_reference_set_sink(const DtmfSink &sink) {
    model.sink = sink;
}

void dtmf_reference_timers_init(void *channel, int gap_ms) {
    DtmfDetector &d = model;
    replace_timer(d.emit_timer, static_cast<uint64_t>(dtmf_gap_limit(gap_ms)), channel, model_emit);
    replace_timer(d.unmute_timer, static_cast<uint64_t>(d.mute_interval), channel, model_unmute);
    replace_timer(d.continuous_timer, DTMF_KEY_SEQUENCE_MS, channel, model_sequence_over);
}

void dtmf_reference_decode(void *channel, int16_t s) {
    DtmfDetector &d = model;
    const int32_t x = s / INPUT_DIVISOR;
    d.avg += (std::abs(x) - d.avg) / AVG_WEIGHT;
    const uint8_t mask = frequencies_present(d, x);
    if (mask == d.cur_mask)
        follow_key(d, channel, mask);
    else
        change_frequencies(d, mask);
}
