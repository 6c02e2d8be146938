// The A-law expansion against the G.711 decoding table.
#include "media/alaw.h"

#include <gtest/gtest.h>

#include "dtmf_tones.h"

namespace {

struct AlawValue {
    uint8_t code;
    int16_t linear;
};

// Entries of the G.711 A-law decoding table: each segment's first and last step on both
// signs, the codes nearest zero and the largest magnitudes.
constexpr AlawValue g711_table[] = {
    {0x00, -5504},  {0x01, -5248}, {0x02, -6016}, {0x03, -5760}, {0x10, -2752}, {0x20, -22016},
    {0x2A, -32256}, {0x55, -8},    {0x54, -24},   {0x45, -264},  {0x80, 5504},  {0xAA, 32256},
    {0xD5, 8},      {0xD4, 24},    {0xC5, 264},   {0xFF, 848},
};

TEST(Alaw, ExpandsAsTheG711Table) {
    for (const AlawValue &entry : g711_table)
        EXPECT_EQ(alaw2linear(entry.code), entry.linear) << "code 0x" << std::hex << +entry.code;
}

TEST(Alaw, TheSignBitMirrorsEveryValue) {
    for (int code = 0; code < 0x80; ++code) {
        const int16_t negative = alaw2linear(static_cast<uint8_t>(code));
        EXPECT_LT(negative, 0) << code;
        EXPECT_EQ(alaw2linear(static_cast<uint8_t>(code | 0x80)), -negative) << code;
    }
}

// The positive codes in the order of their magnitude (segment, then step, on the code with
// its even bits restored) give strictly growing values, and the test's G.711 encoder gives each
// code back from its value.
TEST(Alaw, ValuesGrowWithTheCodeAndEncodeBack) {
    int previous = 0;
    for (int magnitude = 0; magnitude < 0x80; ++magnitude) {
        const auto code = static_cast<uint8_t>((magnitude | 0x80) ^ 0x55);
        const int16_t value = alaw2linear(code);
        EXPECT_GT(value, previous) << "magnitude " << magnitude;
        previous = value;
    }
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(linear2alaw(alaw2linear(static_cast<uint8_t>(code))), code) << code;
}

}  // namespace
