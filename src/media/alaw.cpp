#include "media/alaw.h"

namespace {

// The code's even bits travel inverted.
constexpr uint8_t ALAW_TOGGLE = 0x55;
constexpr uint8_t ALAW_SIGN = 0x80;  // set for positive values
constexpr uint8_t ALAW_SEGMENT = 0x70;
constexpr int ALAW_SEGMENT_SHIFT = 4;
constexpr uint8_t ALAW_MANTISSA = 0x0F;
constexpr int ALAW_MANTISSA_SHIFT = 4;
constexpr int ALAW_HALF_STEP = 0x08;
constexpr int ALAW_LEADING_ONE = 0x100;

}  // namespace

int16_t alaw2linear(uint8_t code) {
    const uint8_t value = code ^ ALAW_TOGGLE;
    const int segment = (value & ALAW_SEGMENT) >> ALAW_SEGMENT_SHIFT;
    int magnitude = ((value & ALAW_MANTISSA) << ALAW_MANTISSA_SHIFT) + ALAW_HALF_STEP;
    if (segment > 0) magnitude += ALAW_LEADING_ONE;
    if (segment > 1) magnitude <<= segment - 1;
    // At most (0xF8 + 0x100) << 6 = 32256: always fits.
    return static_cast<int16_t>((value & ALAW_SIGN) != 0 ? magnitude : -magnitude);
}
