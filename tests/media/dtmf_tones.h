// Test signals for the DTMF detector: tones made here in floating point and A-law encoded
// with an encoder of the test's own (G.711, the inverse of the expansion under test).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using AlawSamples = std::vector<uint8_t>;

constexpr int TEST_SAMPLES_PER_MS = 8;
// Amplitude of each of the two sines of a key (16-bit scale): well inside the detector's range.
constexpr double TEST_TONE_AMPLITUDE = 4000.0;

// G.711 A-law compression of a 16-bit sample.
uint8_t linear2alaw(int sample);

// The sum of sines at `frequencies_hz` (amplitude each), `ms` long.
AlawSamples tone(std::initializer_list<double> frequencies_hz, int ms,
                 double amplitude = TEST_TONE_AMPLITUDE);
// The two frequencies of a keypad key ("123A", "456B", "789C", "*0#D").
AlawSamples key_tone(char key, int ms, double amplitude = TEST_TONE_AMPLITUDE);
AlawSamples silence(int ms);

// Appends `more` to `samples`.
AlawSamples &operator+=(AlawSamples &samples, const AlawSamples &more);
