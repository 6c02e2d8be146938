// dtmf_tape SECONDS FILE
//
// Writes a tape for measuring the DTMF detector: raw 8-bit A-law at 8000 samples per second,
// a block of 20 s repeated SECONDS / 20 times (SECONDS a multiple of 20), so that two tapes of
// different lengths hold the same audio and their difference is the cost of the audio alone.
// The block holds 100 keys of the whole keypad, one every 200 ms, 60 to 130 ms long at four
// levels, with silence between; most of them are delivered, the shortest are not.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tests/media/dtmf_tones.h"

namespace {

constexpr int BLOCK_SECONDS = 20;
constexpr int KEYS_PER_BLOCK = 100;
constexpr int KEY_PERIOD_MS = 200;
constexpr const char *KEYPAD = "1234567890*#ABCD";
constexpr int TONE_MS[] = {100, 60, 130, 80, 45, 110, 90};
constexpr double LEVELS[] = {4000.0, 1500.0, 9000.0, 2500.0};

AlawSamples block() {
    AlawSamples samples;
    const size_t keys = std::strlen(KEYPAD);
    for (int i = 0; i < KEYS_PER_BLOCK; ++i) {
        const int tone_ms = TONE_MS[i % (sizeof TONE_MS / sizeof TONE_MS[0])];
        const double level = LEVELS[i % (sizeof LEVELS / sizeof LEVELS[0])];
        samples += key_tone(KEYPAD[static_cast<size_t>(i) % keys], tone_ms, level);
        samples += silence(KEY_PERIOD_MS - tone_ms);
    }
    return samples;
}

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc == 3 ? std::atoi(argv[1]) : 0;
    if (seconds <= 0 || seconds % BLOCK_SECONDS != 0) {
        std::fprintf(stderr, "usage: dtmf_tape SECONDS FILE  (SECONDS a multiple of %d)\n",
                     BLOCK_SECONDS);
        return 2;
    }
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const AlawSamples samples = block();
    bool ok = true;
    for (int n = 0; n < seconds / BLOCK_SECONDS && ok; ++n)
        ok = std::fwrite(samples.data(), 1, samples.size(), out) == samples.size();
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
