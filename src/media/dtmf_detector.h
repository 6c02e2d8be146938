// The software DTMF detector: eight integer band-pass resonators over the audio samples of
// the DSP, at 8000 samples per second, 16-bit samples and 32-bit products, no floating point.
//
// Each sample updates the resonators and yields the set of frequencies present (see
// dtmf_keymap.h).  A set that stays the same and is a valid key is counted; the mute is asked
// for once 80 samples were counted, and the timers of dtmf_timers.h end the mute and deliver
// the key when the tone is gone.
//
// The samples of a run (a frame of the DSP) are decoded together: first the input's mean and
// the eight resonators over all of them (dtmf_resonators.h: one vector holds the eight where
// the processor has them), then the following of each sample's frequency set.  The timers
// are restarted once per run (before a mute request and at the end), which nothing can tell
// from a restart on every counted sample, and from one millisecond to the next only the
// moment and place of the restart are taken, to be made when the timer comes due
// (dtmf_restart_timers).  What the detector delivers, and when, is the same as decoding each
// sample on its own with both timers restarted on every counted sample.
#pragma once

#include <cstddef>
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
    uint64_t samples_decoded;  // samples followed since the detector was made new
    // The restarts of emit_timer and unmute_timer (dtmf_restart_timers): the last one's ms,
    // mute_interval and loop_timer_generation, and the starts taken and not made yet.
    bool restarted;
    uint64_t restarted_ms;
    uint64_t restarted_generation;
    int32_t restarted_mute_interval;
    bool emit_start_taken;
    bool unmute_start_taken;
    TimerStart emit_start;
    TimerStart unmute_start;
};

DtmfDetector &dtmf_state();

// Makes the detector new: all zero, mute_interval 40, no timers, no sink.  The timer handles
// are forgotten, not destroyed: call it on a fresh event loop (as a test does), whose timers
// the old handles are not.
void dtmf_reset();

// Runs the detector on one sample; `channel` goes to the mute request it may make.
void dtmf_decode(void *channel, int16_t s);
// Runs it on `n` A-law samples in order, as if each were expanded (alaw2linear) and decoded
// with dtmf_decode in turn, with the clock standing still.  When a mute is asked for,
// samples_decoded - 1 is the index of the sample that asked; the resonators may have run
// further.
void dtmf_decode_alaw(void *channel, const uint8_t *codes, size_t n);

// The two halves of dtmf_decode_alaw, for a caller whose clock moves within a run (ata-tool's
// recordings: 1 ms every 8 samples).  dtmf_frequencies_alaw runs the resonators over `n`
// samples and writes each one's set of frequencies to `sets`; those sets then go, in order and
// each once, to dtmf_follow_sets, which follows them for the key at the clock of its call.
void dtmf_frequencies_alaw(const uint8_t *codes, size_t n, uint8_t *sets);
void dtmf_follow_sets(void *channel, const uint8_t *sets, size_t n);
// dtmf_follow_sets for the sets of a recording on the virtual clock, which moves 1 ms every 8
// samples: the set of sample first_sample + i is followed when the clock reads
// (first_sample + i) / 8 ms, as if loop_advance(1) came before every sample whose index is a
// multiple of 8.  The clock must not be past the ms of first_sample; at the end it reads the
// ms of the last sample.  (It is moved only when a timer comes due or the detector acts, which
// is all that can see it.)
void dtmf_follow_recording(void *channel, const uint8_t *sets, size_t n, uint64_t first_sample);
