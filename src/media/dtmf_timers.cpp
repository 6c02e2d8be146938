#include "media/dtmf_timers.h"

#include "media/dtmf_detector.h"
#include "media/dtmf_keymap.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

constexpr int REPEATING = -1;

// Replaces a timer of an earlier dtmf_timers_init.
void replace_timer(TimerHandle &timer, uint64_t interval_ms, void *channel,
                   timer_callback callback) {
    if (timer != nullptr) destroy_timer(timer);
    timer = create_timer(interval_ms, channel, callback);
}

// A timer come due while a restart taken for it was not made yet: makes it now, which moves
// the timer to its true deadline and place.  True when it did.
bool make_taken_start(TimerHandle timer, bool &taken, const TimerStart &start) {
    if (!taken) return false;
    taken = false;
    start_timer_taken(timer, REPEATING, start);
    return true;
}

}  // namespace

int dtmf_gap_limit(int64_t gap_ms) {
    if (gap_ms < DTMF_MIN_T_GAP_LOWEST_MS) return DTMF_MIN_T_GAP_LOWEST_MS;
    if (gap_ms >= DTMF_MIN_T_GAP_HIGHEST_MS) return DTMF_MIN_T_GAP_HIGHEST_MS;
    return static_cast<int>(gap_ms);
}

int dtmf_min_t_gap() {
    const auto gap =
        parse_config_number_saturated(getsyscfg(DTMF_MIN_T_GAP_KEY), 10, DTMF_MIN_T_GAP_KEY);
    return gap ? dtmf_gap_limit(*gap) : DTMF_MIN_T_GAP_DEFAULT_MS;
}

void dtmf_timers_init(void *channel, int gap_ms) {
    DtmfDetector &d = dtmf_state();
    replace_timer(d.emit_timer, static_cast<uint64_t>(dtmf_gap_limit(gap_ms)), channel, dtmf_emit);
    replace_timer(d.unmute_timer, static_cast<uint64_t>(d.mute_interval), channel, dtmf_unmute);
    replace_timer(d.continuous_timer, DTMF_KEY_SEQUENCE_MS, channel, continous_keys);
    d.restarted = false;
    d.emit_start_taken = false;
    d.unmute_start_taken = false;
}

void dtmf_restart_timers() {
    DtmfDetector &d = dtmf_state();
    const uint64_t now = loop_now_ms();
    // No timer changed since the last restart: both still run as it left them, and a restart
    // now only moves their deadlines later.
    const bool untouched = d.restarted && d.restarted_generation == loop_timer_generation() &&
                           d.restarted_mute_interval == d.mute_interval;
    if (untouched && d.restarted_ms == now) return;  // it would change nothing
    if (untouched) {
        // Taken now, made when the timer comes due at its earlier deadline.
        d.emit_start = loop_take_start();
        d.unmute_start = loop_take_start();
        d.emit_start_taken = true;
        d.unmute_start_taken = true;
    } else {
        start_timer(d.emit_timer, REPEATING);
        set_timer_interval(d.unmute_timer, static_cast<uint64_t>(d.mute_interval));
        start_timer(d.unmute_timer, REPEATING);
        d.emit_start_taken = false;
        d.unmute_start_taken = false;
    }
    d.restarted = true;
    d.restarted_ms = now;
    d.restarted_generation = loop_timer_generation();
    d.restarted_mute_interval = d.mute_interval;
}

void dtmf_emit(void *channel) {
    DtmfDetector &d = dtmf_state();
    if (make_taken_start(d.emit_timer, d.emit_start_taken, d.emit_start)) return;
    stop_timer(d.emit_timer);
    const char key = dtmf_key_map[d.key_mask];
    if (d.count > DTMF_KEY_MIN_SAMPLES && key != DTMF_BAD_KEY) {
        d.mute_interval = DTMF_SEQUENCE_MUTE_INTERVAL_MS;
        start_timer(d.continuous_timer, REPEATING);
        if (d.sink.fxo_channel_processKey != nullptr)
            d.sink.fxo_channel_processKey(channel, keycode_conver(key));
    }
    d.count = 0;
    d.key_mask = 0;
    d.cur_mask = 0;
    d.hold = 0;
}

void dtmf_unmute(void *channel) {
    DtmfDetector &d = dtmf_state();
    if (make_taken_start(d.unmute_timer, d.unmute_start_taken, d.unmute_start)) return;
    stop_timer(d.unmute_timer);
    d.hold = DTMF_HOLD_SAMPLES;
    if (d.sink.mg_mute != nullptr) d.sink.mg_mute(channel, 0);
}

void continous_keys(void *) {
    DtmfDetector &d = dtmf_state();
    stop_timer(d.continuous_timer);
    d.mute_interval = DTMF_MUTE_INTERVAL_MS;
}
