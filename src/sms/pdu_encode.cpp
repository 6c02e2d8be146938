#include "sms/pdu_encode.h"

#include <cstring>

#include "sms/pdu_buffers.h"
#include "sms/pdu_hex.h"
#include "sms/text_conversion.h"

namespace {

constexpr uint8_t FIRST_OCTET_SINGLE = 0x11;        // SMS-SUBMIT, relative validity period
constexpr uint8_t FIRST_OCTET_CONCATENATED = 0x41;  // SMS-SUBMIT, user data header
constexpr uint8_t TYPE_INTERNATIONAL = 0x91;
constexpr uint8_t TYPE_NATIONAL = 0xA1;
constexpr uint8_t DCS_UCS2 = 0x08;
constexpr uint8_t DCS_BIT7 = 0x00;
constexpr uint8_t VALIDITY_5_MINUTES = 0x00;
// Header length, concatenation with an 8-bit reference, element length, reference 0.
constexpr uint8_t CONCATENATION_HEADER[] = {0x05, 0x00, 0x03, 0x00};
constexpr int UDH_OCTETS = 6;
constexpr int UDH_SEPTETS = 7;  // the 6 header octets and one fill bit

// Appends the octets of a PDU to `pdupacket`.
struct PacketWriter {
    uint8_t *packet;
    int at;

    void put(uint8_t octet) { packet[at++] = octet; }
    uint8_t *here() { return packet + at; }
};

// Starts a PDU: zeroes the buffer and writes everything up to the protocol identifier.
PacketWriter start_pdu(uint8_t first_octet) {
    std::memset(pdu_buffers.pdupacket, 0, sizeof pdu_buffers.pdupacket);
    PacketWriter w{pdu_buffers.pdupacket, 0};
    w.put(0x00);  // the module's stored service centre
    w.put(first_octet);
    w.put(0x00);  // message reference: the module assigns it
    return w;
}

// Address length, type of address and the digits as semi-octets, first digit of each pair
// in the low nibble; each pair is read as a hexadecimal number.
void put_destination(PacketWriter &w, const char *number) {
    const char *digits = number != nullptr ? number : "";
    uint8_t type = TYPE_NATIONAL;
    if (digits[0] == '+') {
        type = TYPE_INTERNATIONAL;
        ++digits;
    }
    const int count = static_cast<int>(strnlen(digits, SMS_NUMBER_MAX_DIGITS));
    w.put(static_cast<uint8_t>(count));
    w.put(type);
    for (int i = 0; i + 1 < count; i += 2) w.put(hex_pair(digits[i + 1], digits[i]));
    if (count % 2 != 0) w.put(hex_pair('F', digits[count - 1]));
}

uint8_t coding_of(int kind) {
    return kind == SMS_DATA_BIT7 ? DCS_BIT7 : DCS_UCS2;
}

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// User data of a single message: writes it at `ud`; returns the user data length and sets
// `octets` to the octets written.
int single_user_data(const uint8_t *data, int data_len, int kind, uint8_t *ud, int *octets) {
    *octets = 0;
    if (data == nullptr) return 0;
    if (kind == SMS_DATA_UCS2) {
        *octets = clamp(data_len, 0, SMS_USER_DATA_MAX);
        std::memcpy(ud, data, static_cast<size_t>(*octets));
        return *octets;
    }
    if (kind == SMS_DATA_UTF8) {
        int src_len = static_cast<int>(std::strlen(reinterpret_cast<const char *>(data)));
        int dst_len = SMS_USER_DATA_MAX;
        utf8toucs2(data, &src_len, ud, &dst_len);
        *octets = src_len > 0 ? dst_len : 0;
        return *octets;
    }
    if (kind == SMS_DATA_BIT7) {
        const int septets = clamp(data_len, 0, SMS_BIT7_MAX_CHARS);
        *octets = (7 * septets + 7) / 8;
        std::memcpy(ud, data, static_cast<size_t>(*octets));
        return septets;
    }
    return 0;
}

}  // namespace

int pdu_encode(const uint8_t *data, int data_len, const char *number, int kind) {
    PacketWriter w = start_pdu(FIRST_OCTET_SINGLE);
    put_destination(w, number);
    w.put(0x00);  // protocol identifier
    w.put(coding_of(kind));
    w.put(VALIDITY_5_MINUTES);
    const int udl_at = w.at;
    w.put(0);
    int octets = 0;
    w.packet[udl_at] =
        static_cast<uint8_t>(single_user_data(data, data_len, kind, w.here(), &octets));
    w.at += octets;
    pdu_buffers.pdulen = w.at;
    return pdu_buffers.pdulen;
}

int pdu_udh_encode(const uint8_t *data, int total_len, const char *number, int kind,
                   int total_parts, int part) {
    PacketWriter w = start_pdu(FIRST_OCTET_CONCATENATED);
    put_destination(w, number);
    w.put(0x00);  // protocol identifier
    w.put(coding_of(kind));
    const int udl_at = w.at;
    w.put(0);
    for (uint8_t octet : CONCATENATION_HEADER) w.put(octet);
    w.put(static_cast<uint8_t>(total_parts));
    w.put(static_cast<uint8_t>(part));

    const bool bit7 = kind == SMS_DATA_BIT7;
    const int part_size = bit7 ? SMS_PART_BIT7_CHARS : SMS_PART_UCS2_OCTETS;
    const uint8_t *from = nullptr;
    int count = 0;
    if (data != nullptr && part >= 1 && (kind == SMS_DATA_UCS2 || bit7)) {
        const int64_t offset = int64_t{part - 1} * part_size;
        if (offset < total_len) {
            from = data + offset;
            count = static_cast<int>(total_len - offset);
            if (count > part_size) count = part_size;
        }
    }
    int octets = 0;
    if (count > 0 && bit7) {
        octets = SMS_PART_UCS2_OCTETS;  // 153 septets behind the fill bit fill 134 octets too
        bit7_pack(from, &count, w.here(), &octets, 1);
    } else if (count > 0) {
        octets = count;
        std::memcpy(w.here(), from, static_cast<size_t>(count));
    }
    const int udl = bit7 ? count + UDH_SEPTETS : count + UDH_OCTETS;
    w.packet[udl_at] = static_cast<uint8_t>(udl);
    w.at += octets;
    pdu_buffers.pdulen = w.at;
    return octets;
}
