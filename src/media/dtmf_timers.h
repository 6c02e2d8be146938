// The three timers of the DTMF detector and the silence that ends a key.
//
// Every sample of a valid key restarts emit_timer and unmute_timer, so each expires one full
// interval after the last such sample; each callback stops its own timer first, so it fires
// once per tone:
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

// The callbacks of emit_timer, unmute_timer and continuous_timer.
void dtmf_emit(void *channel);
void dtmf_unmute(void *channel);
void continous_keys(void *channel);
