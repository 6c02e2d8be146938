// spandsp_dtmf_detect FILE
//
// The reference of the DTMF detector's cost (bench/dtmf_instructions.sh): spandsp's DTMF
// receiver over raw 8-bit A-law samples at 8000 per second, expanded to 16-bit samples and
// given to it a DSP frame (80 samples) at a time, as the daemon's detector gets them.  Prints
// "key C" for every key it reports; exits 1 when the file cannot be read.
#include <spandsp.h>

#include <cstdio>

namespace {

constexpr int FRAME_SAMPLES = 80;

void print_keys(void *, const char *digits, int len) {
    for (int i = 0; i < len; ++i) std::printf("key %c\n", digits[i]);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spandsp_dtmf_detect FILE\n");
        return 2;
    }
    FILE *input = std::fopen(argv[1], "rb");
    if (input == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    dtmf_rx_state_t *receiver = dtmf_rx_init(nullptr, print_keys, nullptr);
    if (receiver == nullptr) {
        std::fprintf(stderr, "spandsp_dtmf_detect: no receiver\n");
        return 1;
    }
    uint8_t codes[FRAME_SAMPLES];
    int16_t samples[FRAME_SAMPLES];
    size_t got;
    while ((got = std::fread(codes, 1, sizeof codes, input)) > 0) {
        for (size_t i = 0; i < got; ++i) samples[i] = alaw_to_linear(codes[i]);
        dtmf_rx(receiver, samples, static_cast<int>(got));
    }
    const bool read_ok = std::ferror(input) == 0;
    std::fclose(input);
    dtmf_rx_free(receiver);
    if (!read_ok) std::fprintf(stderr, "spandsp_dtmf_detect: cannot read %s\n", argv[1]);
    return read_ok ? 0 : 1;
}
