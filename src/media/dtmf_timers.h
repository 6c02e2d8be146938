// The three timers of the DTMF detector and the silence that ends a key.
//
// Every sample of a valid key restarts emit_timer and unmute_timer, so each expires one full
// interval after the last such sample; each callback stops its own timer first, so it fires
// once per tone (dtmf_restart_timers leaves out the restarts that would change nothing):
// - emit_timer (DTMF_MIN_T_GAP ms): the key is finished; delivered when more than 320 samples
//   (40 ms) were counted for it, which also starts continuous_timer;
// - unmute_timer (mute_interval ms): the tone is gone, the mute ends;
// - continuous_timer (600 ms after the last delivered key): the key sequence is over, the
//   mute interval is 40 ms again (it is 100 ms in a sequence).
#pragma once

#include <cstdint>

// DTMF_MIN_T_GAP: ms of silence that end a key.
constexpr const char *DTMF_MIN_T_GAP_KEY = "DTMF_MIN_T_GAP";
constexpr int DTMF_MIN_T_GAP_DEFAULT_MS = 60;
constexpr int DTMF_MIN_T_GAP_LOWEST_MS = 20;
constexpr int DTMF_MIN_T_GAP_HIGHEST_MS = 100;
constexpr int32_t DTMF_KEY_MIN_SAMPLES = 320;  // a key needs more than this many
constexpr int DTMF_KEY_SEQUENCE_MS = 600;

// The limits of DTMF_MIN_T_GAP: below 20 gives 20, 100 or more gives 100.
int dtmf_gap_limit(int64_t gap_ms);
// DTMF_MIN_T_GAP from the store (decimal), limited; 60 when absent.
int dtmf_min_t_gap();

// Creates the three timers, stopped, with `channel` as their context: emit_timer with
// `gap_ms` (limited as DTMF_MIN_T_GAP is), unmute_timer with the current mute_interval,
// continuous_timer with 600 ms.  The timers made by an earlier call are destroyed.
void dtmf_timers_init(void *channel, int gap_ms);

// What a counted sample does to the timers: restarts emit_timer, and unmute_timer with the
// current mute_interval.  When no timer at all changed since the last restart
// (loop_timer_generation) and mute_interval is the same, both still run as it left them: at
// the same ms a restart would change nothing and is left out; at a later ms the restarts are
// taken (loop_take_start) and made only when the timer comes due at its earlier deadline
// (dtmf_emit and dtmf_unmute make them instead of expiring).  So every deadline and every
// place in the order of equal deadlines is the one that restarting on every counted sample
// gives, for a few calls of the loop per counted millisecond.
void dtmf_restart_timers();

// The callbacks of emit_timer, unmute_timer and continuous_timer.
void dtmf_emit(void *channel);
void dtmf_unmute(void *channel);
void continous_keys(void *channel);
