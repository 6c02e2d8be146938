// G.711 A-law expansion (ITU-T G.711): one 8-bit code to a 16-bit linear sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The linear value of A-law `code`, left-justified in 16 bits with the half quantisation step
// added: 0xD5 gives 8, 0x55 gives -8, 0xAA gives 32256, 0x2A gives -32256.
constexpr int16_t alaw_expand(uint8_t code) {
    constexpr uint8_t TOGGLE = 0x55;  // the code's even bits travel inverted
    constexpr uint8_t SIGN = 0x80;    // set for positive values
    constexpr uint8_t SEGMENT = 0x70;
    constexpr int SEGMENT_SHIFT = 4;
    constexpr uint8_t MANTISSA = 0x0F;
    constexpr int MANTISSA_SHIFT = 4;
    constexpr int HALF_STEP = 0x08;
    constexpr int LEADING_ONE = 0x100;
    const auto value = static_cast<uint8_t>(code ^ TOGGLE);
    const int segment = (value & SEGMENT) >> SEGMENT_SHIFT;
    int magnitude = ((value & MANTISSA) << MANTISSA_SHIFT) + HALF_STEP;
    if (segment > 0) magnitude += LEADING_ONE;
    if (segment > 1) magnitude <<= segment - 1;
    // At most (0xF8 + 0x100) << 6 = 32256: always fits.
    return static_cast<int16_t>((value & SIGN) != 0 ? magnitude : -magnitude);
}

constexpr std::array<int16_t, 256> make_alaw_table() {
    std::array<int16_t, 256> table{};
    for (size_t code = 0; code < table.size(); ++code)
        table[code] = alaw_expand(static_cast<uint8_t>(code));
    return table;
}

// The expansion of every code.
inline constexpr std::array<int16_t, 256> alaw_table = make_alaw_table();

// The same, looked up.
inline int16_t alaw2linear(uint8_t code) {
    return alaw_table[code];
}
