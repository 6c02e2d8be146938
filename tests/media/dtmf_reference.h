// The detector in its first, literal form: the model that the daemon's detector must follow
// event for event and sample for sample.
//
// Every sample runs the eight resonators one after the other and, when it is counted for a
// key, restarts emit_timer and unmute_timer.  The model has a state, timers and sink of its
// own (a DtmfDetector apart from the daemon's), so both can run over the same audio, one after
// the other, on fresh loops.  Only the fields of the algorithm are used: avg, u, v, energy,
// cur_mask, count, hold, key_mask, mute_interval, the three timers and the sink.
#pragma once

#include <cstdint>

#include "media/dtmf_detector.h"

DtmfDetector &dtmf_reference_state();
// All zero, mute_interval 40, no timers, no sink (the handles are forgotten, as dtmf_reset
// does).
void dtmf_reference_reset();
void dtmf_reference_set_sink(const DtmfSink &sink);
// The three timers, stopped, with `channel` as context: emit_timer with `gap_ms` (limited as
// DTMF_MIN_T_GAP is), unmute_timer with mute_interval, continuous_timer with 600 ms.
void dtmf_reference_timers_init(void *channel, int gap_ms);
// One sample.
void dtmf_reference_decode(void *channel, int16_t s);
