/*
 * Builds one playback frame in a zeroed buffer: header fields first, then the samples packed two
 * to a little-endian word.
 */
#include "media/audio_frame.h"

#include <cstring>

namespace {

void put_le16(uint8_t *out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

void build_play_frame(uint8_t (&frame)[DSP_AUDIO_FRAME_SIZE], const uint8_t *data, int size,
                      int pos, uint8_t seq, uint16_t timestamp) {
    std::memset(frame, 0, sizeof frame);
    put_le16(frame + DSP_AUDIO_KIND_OFFSET, DSP_AUDIO_KIND);
    frame[DSP_AUDIO_WORD_COUNT_OFFSET] = DSP_PLAY_FRAME_WORDS;
    frame[DSP_AUDIO_SEQ_OFFSET] = seq;
    put_le16(frame + DSP_AUDIO_TIMESTAMP_OFFSET, timestamp);
    for (int k = 0; k < DSP_PLAY_FRAME_WORDS; ++k) {
        const int first = pos + 2 * k;
        // Both range checks precede the read, so null data with size 0 is never touched. With size
        // 81 and pos 80, word 0 holds data[80] and one silence sample; the other words are all
        // silence.
        const uint8_t earlier = first >= 0 && first < size ? data[first] : ALAW_SILENCE;
        const uint8_t later = first + 1 >= 0 && first + 1 < size ? data[first + 1] : ALAW_SILENCE;
        uint8_t *word = frame + DSP_AUDIO_WORDS_OFFSET + 2 * k;
        word[0] = later;  // little-endian: the low byte first
        word[1] = earlier;
    }
}
