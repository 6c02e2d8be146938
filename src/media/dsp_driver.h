// What the board's DSP driver takes: its request numbers, the codec values of the audio
// device and the layout of an audio frame.
//
// Every request takes a pointer to a 32-bit argument.  An audio frame is 128 bytes:
//
//   offset  size  content
//        0     2  1, 16-bit little-endian
//        2     1  number of 16-bit payload words (40 in a playback frame: 80 samples, 10 ms)
//        3     1  sequence number
//        4     2  time stamp, 16-bit little-endian (counts samples)
//        6    80  the words, 16-bit little-endian; each holds two A-law samples, the earlier
//                 one in the high byte
//       86    42  zero
//
// Frames read from the device have the same layout; up to 61 words fit in them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t DSP_TONE_REQUEST = 0x40045601u;         // control device: tone code
constexpr uint32_t DSP_DETECT_MODE_REQUEST = 0x4004560Fu;  // control device: key detection
constexpr uint32_t DSP_CODEC_REQUEST = 0x40045609u;        // audio device: codec setting
constexpr uint32_t DSP_CODEC_OPEN = 0x10050u;              // after opening (A-law)
constexpr uint32_t DSP_CODEC_CLOSE = 0xFF0000u;            // before closing

// Key detection modes of DSP_DETECT_MODE_REQUEST.
constexpr uint32_t DSP_DETECT_RESET = 2;
constexpr uint32_t DSP_DETECT_OFF = 0;
constexpr uint32_t DSP_DETECT_VOIP_SIDE = 1;   // keys in the audio coming from the VoIP side
constexpr uint32_t DSP_DETECT_LINE = 3;        // the normal mode
constexpr uint32_t DSP_DETECT_NOT_INBAND = 4;  // or-ed in when DTMF is not in-band

constexpr size_t DSP_AUDIO_FRAME_SIZE = 128;
constexpr size_t DSP_AUDIO_KIND_OFFSET = 0;
constexpr uint16_t DSP_AUDIO_KIND = 1;
constexpr size_t DSP_AUDIO_WORD_COUNT_OFFSET = 2;
constexpr size_t DSP_AUDIO_SEQ_OFFSET = 3;
constexpr size_t DSP_AUDIO_TIMESTAMP_OFFSET = 4;
constexpr size_t DSP_AUDIO_WORDS_OFFSET = 6;
constexpr size_t DSP_AUDIO_MAX_WORDS = (DSP_AUDIO_FRAME_SIZE - DSP_AUDIO_WORDS_OFFSET) / 2;

// A playback frame: 40 words, 80 samples, 10 ms of audio at 8000 samples per second.
constexpr int DSP_PLAY_FRAME_WORDS = 40;
constexpr int DSP_PLAY_FRAME_SAMPLES = 2 * DSP_PLAY_FRAME_WORDS;
constexpr int DSP_PLAY_FRAME_MS = 10;
constexpr uint16_t DSP_PLAY_FRAME_TIME_STEP = 40;  // added to the time stamp per frame

// A-law silence: what fills a file's last frame past the end of the file.
constexpr uint8_t ALAW_SILENCE = 0xD5;
