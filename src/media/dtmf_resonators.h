// The first half of the DTMF detector's work on a run of samples: the running mean of the
// input's magnitude and the eight resonators, which give each sample's set of frequencies
// present.  It depends on the samples alone, never on the key being followed or the timers.
//
// The eight resonators are eight lanes of the same integer arithmetic (32-bit products,
// divisions truncating toward zero).  On a processor with integer vectors one vector holds
// them all (x86-64 with AVX2) or two vectors of four do (32-bit ARM with NEON,
// dtmf_neon_lanes.h), with the state in registers for the whole run; elsewhere, and when
// asked for, they run one after the other.  Every form gives the same values, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dtmf_detector.h"

// Runs `n` samples through avg, u, v and energy of `d`; sets[i] is the set of frequencies
// present after samples[i] (bit i for resonator i).
void dtmf_resonate_alaw(DtmfDetector &d, const uint8_t *codes, size_t n, uint8_t *sets);
void dtmf_resonate_linear(DtmfDetector &d, const int16_t *samples, size_t n, uint8_t *sets);

enum class DtmfLanes { SCALAR, VECTOR };

// The form in use: the vector one when the processor has it.
DtmfLanes dtmf_lanes();
// Chooses the form (for tests and benchmarks).  False, and nothing changed, when the
// processor lacks it.
bool dtmf_use_lanes(DtmfLanes lanes);
