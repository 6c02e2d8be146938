// Hexadecimal helpers of the SMS tests: octets written as text, and the PDU last built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sms/pdu_buffers.h"
#include "sms/pdu_hex.h"

// "C3A9" -> {0xC3, 0xA9}.  Test data only: the text is well-formed.
inline std::vector<uint8_t> octets_of(const std::string &hex) {
    std::vector<uint8_t> octets;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        octets.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return octets;
}

inline std::string hex_of(const uint8_t *octets, int count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < count; ++i) {
        hex += digits[octets[i] >> 4];
        hex += digits[octets[i] & 0x0F];
    }
    return hex;
}

// The PDU in `pdupacket`, `pdulen` octets long.
inline std::string packet_hex() {
    return hex_of(pdu_buffers.pdupacket, pdu_buffers.pdulen);
}

inline std::string repeated(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}
