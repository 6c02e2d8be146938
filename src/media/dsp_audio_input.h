// The detector's input: the audio frames of the DSP device "/dev/vpdsp1".
//
// A frame is at most 128 bytes; byte 2 is the number of 16-bit little-endian words, which
// start at byte 6 (at most 61 fit); each word holds two A-law samples, the earlier one in the
// high byte.  A read shorter than the words it announces is decoded only as far as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char *DTMF_AUDIO_DEVICE = "/dev/vpdsp1";
constexpr uint32_t DSP_SET_CODEC_REQUEST = 0x40045609u;
constexpr uint32_t DSP_CODEC_ALAW = 0x10050u;
constexpr size_t DSP_AUDIO_FRAME_SIZE = 128;
constexpr size_t DSP_AUDIO_WORD_COUNT_OFFSET = 2;
constexpr size_t DSP_AUDIO_WORDS_OFFSET = 6;
constexpr size_t DSP_AUDIO_MAX_WORDS = (DSP_AUDIO_FRAME_SIZE - DSP_AUDIO_WORDS_OFFSET) / 2;

// Opens `path` read-only (blocking) and sets the A-law codec.  The descriptor, or -1 with
// "cannot open device %s: %m" or "cannot set codec: %m" on standard error.
int open_dsp(const char *path);

// Starts the detector for `channel` (called for every channel as it is created): opens
// "/dev/vpdsp1", registers it for input with `channel` as context, and makes the timers with
// DTMF_MIN_T_GAP.  0, or -1 ("cannot open vpdsp1" at level 4) when the device cannot be used.
int dtmf_detect_init(void *channel);

// Input callback of the audio device: reads one frame and decodes its samples in order.
void dtmf_audio_input(void *channel, int events, int fd);
