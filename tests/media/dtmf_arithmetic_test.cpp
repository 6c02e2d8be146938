// The detector's integer arithmetic, sample by sample, against a model written in 64 bits:
// divisions truncate toward zero, the updates come in their order, and no product leaves 32
// bits even for the loudest input.  And the per-sample path allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "dtmf_run.h"
#include "heap_counter.h"
#include "media/alaw.h"
#include "media/dtmf_detector.h"
#include "support/temp_root.h"

namespace {

constexpr int64_t K[DTMF_RESONATORS] = {-3497, -3369, -3212, -3027, -2384, -2040, -1635, -1164};
constexpr uint8_t ALAW_MAX = 0xAA;  // +32256
constexpr uint8_t ALAW_MIN = 0x2A;  // -32256

int64_t magnitude(int64_t value) {
    return value < 0 ? -value : value;
}

struct Model {
    int64_t avg = 0;
    int64_t u[DTMF_RESONATORS] = {};
    int64_t v[DTMF_RESONATORS] = {};
    int64_t energy[DTMF_RESONATORS] = {};
    int64_t largest_product = 0;

    void step(int16_t s) {
        const int64_t x = s / 8;
        avg = avg + (magnitude(x) - avg) / 128;
        for (int i = 0; i < DTMF_RESONATORS; ++i) {
            const int64_t diff = x - v[i];
            const int64_t damping = diff * 3853;
            const int64_t d = damping / 4096;
            const int64_t w = x + d;
            const int64_t turn = (w - u[i]) * K[i];
            const int64_t g = turn / 4096;
            v[i] = u[i] + g;
            u[i] = w + g;
            const int64_t y = diff - d;
            energy[i] = energy[i] + (magnitude(y) - energy[i]) / 64;
            largest_product = std::max({largest_product, magnitude(damping), magnitude(turn)});
        }
    }
};

// A square wave of full A-law scale at `hz`.
AlawSamples square(double hz, int ms) {
    AlawSamples samples = tone({hz}, ms, 1.0);
    for (uint8_t &code : samples) code = alaw2linear(code) >= 0 ? ALAW_MAX : ALAW_MIN;
    return samples;
}

AlawSamples noise(int ms) {
    AlawSamples samples(static_cast<size_t>(ms * TEST_SAMPLES_PER_MS));
    uint32_t state = 12345;
    for (uint8_t &code : samples) {
        state = state * 1103515245u + 12345u;
        code = static_cast<uint8_t>(state >> 24);
    }
    return samples;
}

class DtmfArithmeticTest : public ::testing::Test {
  protected:
    TempRoot root;
};

TEST_F(DtmfArithmeticTest, FollowsTheIntegerModelSampleBySample) {
    AlawSamples signal = key_tone('1', 60);
    signal += key_tone('D', 60, 16000.0);
    for (double hz : {697.0, 770.0, 852.0, 941.0, 1209.0, 1336.0, 1477.0, 1633.0})
        signal += square(hz, 150);
    signal += noise(200);
    signal += silence(100);

    DtmfRun run(60);
    Model model;
    const DtmfDetector &d = dtmf_state();
    for (size_t n = 0; n < signal.size(); ++n) {
        const int16_t s = alaw2linear(signal[n]);
        run.feed({signal[n]});
        model.step(s);
        ASSERT_EQ(d.avg, model.avg) << "sample " << n;
        for (int i = 0; i < DTMF_RESONATORS; ++i) {
            ASSERT_EQ(d.u[i], model.u[i]) << "sample " << n << " resonator " << i;
            ASSERT_EQ(d.v[i], model.v[i]) << "sample " << n << " resonator " << i;
            ASSERT_EQ(d.energy[i], model.energy[i]) << "sample " << n << " resonator " << i;
        }
    }
    EXPECT_LE(model.largest_product, INT32_MAX);
}

// Once a key's timers run, a sample of the key only restarts them, and a sample of silence
// touches no timer: neither allocates.
TEST_F(DtmfArithmeticTest, DecodingASampleAllocatesNothing) {
    int channel = 0;
    DtmfRun run(&channel, 60);
    const AlawSamples key = key_tone('9', 200);
    run.feed(AlawSamples(key.begin(), key.begin() + 30 * TEST_SAMPLES_PER_MS));
    ASSERT_TRUE(timer_is_running(dtmf_state().emit_timer));

    const uint64_t before = heap_allocations();
    for (size_t n = 30 * TEST_SAMPLES_PER_MS; n < key.size(); ++n)
        dtmf_decode(&channel, alaw2linear(key[n]));
    for (int n = 0; n < 1000; ++n) dtmf_decode(&channel, alaw2linear(0xD5));
    EXPECT_EQ(heap_allocations(), before);
    EXPECT_GT(dtmf_state().count, 320);
}

}  // namespace
