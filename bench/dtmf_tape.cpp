// dtmf_tape SECONDS FILE
//
// Writes a tape for measuring the DTMF detector: raw 8-bit A-law at 8000 samples per second,
// the 20 s of dtmf_tape_audio.h repeated SECONDS / 20 times (SECONDS a multiple of 20), so
// that two tapes of different lengths hold the same audio and the difference of their costs is
// the cost of the audio alone (bench/dtmf_instructions.sh).
#include <cstdio>
#include <cstdlib>

#include "dtmf_tape_audio.h"

int main(int argc, char **argv) {
    const int seconds = argc == 3 ? std::atoi(argv[1]) : 0;
    if (seconds <= 0 || seconds % DTMF_TAPE_BLOCK_SECONDS != 0) {
        std::fprintf(stderr, "usage: dtmf_tape SECONDS FILE  (SECONDS a multiple of %d)\n",
                     DTMF_TAPE_BLOCK_SECONDS);
        return 2;
    }
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const AlawSamples samples = dtmf_tape_block();
    bool ok = true;
    for (int n = 0; n < seconds / DTMF_TAPE_BLOCK_SECONDS && ok; ++n)
        ok = std::fwrite(samples.data(), 1, samples.size(), out) == samples.size();
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
