/*
 * Converts between octets and hexadecimal text: one pair of digits at a time when reading, the
 * entire built PDU when writing.
 */
#include "sms/pdu_hex.h"

#include "sms/pdu_buffers.h"

namespace {

// The digit's value, or -1 for a character that is not a hexadecimal digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint8_t hex_pair(char first, char second) {
    const int high = hex_value(first);
    if (high < 0) return 0;
    const int low = hex_value(second);
    // A lone digit counts as the low nibble: '7' before a terminator gives 0x07, not 0x70.
    if (low < 0) return static_cast<uint8_t>(high);
    return static_cast<uint8_t>(high * 16 + low);
}

int pdu_packet_to_hex(char *dst, int size) {
    if (dst == nullptr || size <= 0) return 0;
    static constexpr char digits[] = "0123456789ABCDEF";
    int octets = pdu_buffers.pdulen;
    if (octets > PDU_PACKET_SIZE) octets = PDU_PACKET_SIZE;
    // Two digits per octet plus the terminator: a size of 10 holds (10 - 1) / 2 = 4 octets.
    if (octets > (size - 1) / 2) octets = (size - 1) / 2;
    int n = 0;
    for (int i = 0; i < octets; ++i) {
        const uint8_t octet = pdu_buffers.pdupacket[i];
        dst[n++] = digits[octet >> 4];
        dst[n++] = digits[octet & 0x0F];
    }
    dst[n] = '\0';
    return n;
}
