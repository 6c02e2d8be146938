// The software DTMF detector: eight integer band-pass resonators over the audio samples of
// the DSP, at 8000 samples per second, 16-bit samples and 32-bit products, no floating point.
//
// Each sample updates the resonators and yields the set of frequencies present (see
// dtmf_keymap.h).  A set that stays the same and is a valid key is counted; the mute is asked
// for once 80 samples were counted, and the timers of dtmf_timers.h end the mute and deliver
// the key when the tone is gone.
#pragma once

#include <cstdint>

#include "media/dtmf_output.h"
#include "platform/event_loop.h"

constexpr int DTMF_RESONATORS = 8;
constexpr int DTMF_SAMPLES_PER_MS = 8;
// Samples of a followed key after which the mute is asked for (10 ms).
constexpr int32_t DTMF_MUTE_AFTER_SAMPLES = 80;
// Samples with a changed frequency set that pass without effect after the mute starts and
// after it ends (20 ms).
constexpr int32_t DTMF_HOLD_SAMPLES = 160;
// Silence that ends the mute: 40 ms, and 100 ms while keys follow each other.
constexpr int32_t DTMF_MUTE_INTERVAL_MS = 40;
constexpr int32_t DTMF_SEQUENCE_MUTE_INTERVAL_MS = 100;

// The detector's state: one for the whole process.
struct DtmfDetector {
    int32_t avg;                 // running mean of |x|, the scaled input
    int32_t u[DTMF_RESONATORS];  // the two state values of each resonator
    int32_t v[DTMF_RESONATORS];
    int32_t energy[DTMF_RESONATORS];  // running mean of each resonator's |output|
    uint8_t cur_mask;                 // the frequency set being followed
    int32_t count;                    // samples counted for the key being followed
    int32_t hold;                     // changed-set samples still to be ignored
    uint8_t key_mask;                 // frequency set of the last sample with a valid key
    int32_t mute_interval;            // ms of silence that end the mute: 40, or 100 in a sequence
    TimerHandle emit_timer;           // dtmf_emit: the key is finished
    TimerHandle unmute_timer;         // dtmf_unmute: the tone is gone
    TimerHandle continuous_timer;     // continous_keys: the key sequence is over
    DtmfSink sink;
};

DtmfDetector &dtmf_state();

// Makes the detector new: all zero, mute_interval 40, no timers, no sink.  The timer handles
// are forgotten, not destroyed: call it on a fresh event loop (as a test does), whose timers
// the old handles are not.
void dtmf_reset();

// Runs the detector on one sample; `channel` goes to the mute request it may make.
void dtmf_decode(void *channel, int16_t s);
