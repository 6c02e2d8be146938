// G.711 A-law expansion (ITU-T G.711): one 8-bit code to a 16-bit linear sample.
#pragma once

#include <cstdint>

// The linear value of A-law `code`, left-justified in 16 bits with the half quantisation step
// added: 0xD5 gives 8, 0x55 gives -8, 0xAA gives 32256, 0x2A gives -32256.
int16_t alaw2linear(uint8_t code);
