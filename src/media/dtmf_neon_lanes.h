// The DTMF detector's eight resonators as the lanes of two vectors of four, on a 32-bit ARM
// processor with NEON (found at run time).  The same values as the other forms, bit for bit
// (see dtmf_resonators.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dtmf_detector.h"

// Whether this processor has NEON (the auxiliary vector's hardware capabilities).
bool dtmf_neon_available();

// dtmf_resonate_alaw and dtmf_resonate_linear on NEON; only where dtmf_neon_available().
void dtmf_neon_resonate_alaw(DtmfDetector &d, const uint8_t *codes, size_t n, uint8_t *sets);
void dtmf_neon_resonate_linear(DtmfDetector &d, const int16_t *samples, size_t n, uint8_t *sets);
