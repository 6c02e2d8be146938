// Building one playback frame (layout in dsp_driver.h).
#pragma once

#include <cstdint>

#include "media/dsp_driver.h"

// Fills `frame` with the 80 samples of `data` (of `size` bytes) from `pos`, sequence number
// `seq` and time stamp `timestamp`.  Samples past the end of the data are A-law silence.
void build_play_frame(uint8_t (&frame)[DSP_AUDIO_FRAME_SIZE], const uint8_t *data, int size,
                      int pos, uint8_t seq, uint16_t timestamp);
