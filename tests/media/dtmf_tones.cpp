/*
 * Sines are summed in floating point, rounded and compressed by linear2alaw to one byte per
 * sample. Each call of tone starts its sines at phase zero, and signals are joined with the +=
 * operator.
 */
#include "dtmf_tones.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double SAMPLE_RATE_HZ = 8000.0;
constexpr double LOW_HZ[4] = {697.0, 770.0, 852.0, 941.0};
constexpr double HIGH_HZ[4] = {1209.0, 1336.0, 1477.0, 1633.0};
constexpr const char *KEYPAD = "123A456B789C*0#D";

// Upper ends of the eight segments of the 13-bit magnitude.
constexpr int SEGMENT_END[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

}  // namespace

uint8_t linear2alaw(int sample) {
    int value = sample >> 3;
    int toggle = 0xD5;
    if (value < 0) {
        toggle = 0x55;
        // Folds -1 to 0 and -4096 to 4095, so both signs share one segment table.
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > SEGMENT_END[segment]) ++segment;
    // Samples beyond the 16-bit range, as loud sums can give, are clamped to the largest code of
    // their sign.
    if (segment == 8) return static_cast<uint8_t>(0x7F ^ toggle);
    int code = segment << 4;
    // Segments 0 and 1 have the same step. Sample 4000 gives value 500, segment 4 and low bits 15,
    // so code 0x4F, sent as 0x9A.
    code |= (segment < 2 ? value >> 1 : value >> segment) & 0x0F;
    return static_cast<uint8_t>(code ^ toggle);
}

AlawSamples tone(std::initializer_list<double> frequencies_hz, int ms, double amplitude) {
    AlawSamples samples(static_cast<size_t>(ms * TEST_SAMPLES_PER_MS));
    for (size_t n = 0; n < samples.size(); ++n) {
        double value = 0.0;
        for (double hz : frequencies_hz)
            value += amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) /
                                          SAMPLE_RATE_HZ);
        samples[n] = linear2alaw(static_cast<int>(std::lround(value)));
    }
    return samples;
}

AlawSamples key_tone(char key, int ms, double amplitude) {
    const char *found = std::strchr(KEYPAD, key);
    // strchr also finds the terminating null, which would give index 16, past the end of LOW_HZ.
    if (key == '\0' || found == nullptr) throw std::invalid_argument("not a keypad key");
    const auto index = static_cast<size_t>(found - KEYPAD);
    // Key '8' has index 9: row 2 and column 1, so 852 and 1336 Hz.
    return tone({LOW_HZ[index / 4], HIGH_HZ[index % 4]}, ms, amplitude);
}

AlawSamples silence(int ms) {
    return AlawSamples(static_cast<size_t>(ms * TEST_SAMPLES_PER_MS), linear2alaw(0));
}

AlawSamples &operator+=(AlawSamples &samples, const AlawSamples &more) {
    samples.insert(samples.end(), more.begin(), more.end());
    return samples;
}
