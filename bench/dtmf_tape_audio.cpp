/*
 * Builds the block by stepping through the keypad, the tone lengths and the levels together, one
 * key per period; 100 periods of 200 ms make the 20 s.
 */
#include "dtmf_tape_audio.h"

#include <cstring>

namespace {

constexpr int KEYS_PER_BLOCK = 100;
constexpr int KEY_PERIOD_MS = 200;
constexpr const char *KEYPAD = "1234567890*#ABCD";
constexpr int TONE_MS[] = {100, 60, 130, 80, 45, 110, 90};
constexpr double LEVELS[] = {4000.0, 1500.0, 9000.0, 2500.0};

}  // namespace

AlawSamples dtmf_tape_block() {
    AlawSamples samples;
    const size_t keys = std::strlen(KEYPAD);
    for (int i = 0; i < KEYS_PER_BLOCK; ++i) {
        // Cycles of 7 lengths, 4 levels and 16 keys coincide only after 112 keys, so no
        // combination repeats within the 100.
        const int tone_ms = TONE_MS[i % (sizeof TONE_MS / sizeof TONE_MS[0])];
        const double level = LEVELS[i % (sizeof LEVELS / sizeof LEVELS[0])];
        samples += key_tone(KEYPAD[static_cast<size_t>(i) % keys], tone_ms, level);
        samples += silence(KEY_PERIOD_MS - tone_ms);
    }
    return samples;
}
