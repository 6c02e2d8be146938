#include "sms/pdu_decode.h"

#include <cstdio>
#include <cstring>

#include "sms/pdu_buffers.h"
#include "sms/pdu_hex.h"
#include "sms/text_conversion.h"

namespace {

constexpr uint8_t TYPE_INTERNATIONAL = 0x91;
constexpr uint8_t DCS_UCS2 = 0x08;
constexpr uint8_t DCS_BIT7 = 0x00;
constexpr int TEXT_CAPACITY = 220;  // octets or characters decoded into the text field
constexpr int TIMESTAMP_OCTETS = 7;

// Reads the octet scratch buffer; past its end every octet reads as zero.
struct OctetReader {
    const uint8_t *octets;
    int at;

    uint8_t next() {
        const uint8_t octet = at < PDU_OCTETS_SIZE ? octets[at] : 0;
        ++at;
        return octet;
    }
    void skip(int count) { at += count; }
    const uint8_t *here() const { return octets + (at < PDU_OCTETS_SIZE ? at : PDU_OCTETS_SIZE); }
    int remaining() const { return at < PDU_OCTETS_SIZE ? PDU_OCTETS_SIZE - at : 0; }
};

// The originating address: digit count, type of address, digits as semi-octets.
void decode_sender(OctetReader &r, SmsRecord *record) {
    static constexpr char digits[] = "0123456789abcdef";
    const int count = r.next();
    const uint8_t type = r.next();
    char sender[1 + 2 * 128 + 1];
    int n = 0;
    if (type == TYPE_INTERNATIONAL) sender[n++] = '+';
    for (int i = 0; i < (count + 1) / 2; ++i) {
        const uint8_t octet = r.next();
        sender[n++] = digits[octet & 0x0F];
        sender[n++] = digits[octet >> 4];
    }
    if (n > 0 && sender[n - 1] == 'f') --n;  // the filler of an odd digit count
    if (n > SMS_SENDER_SIZE - 1) n = SMS_SENDER_SIZE - 1;
    std::memcpy(record->sender, sender, static_cast<size_t>(n));
    record->sender[n] = '\0';
}

uint8_t swap_nibbles(uint8_t octet) {
    return static_cast<uint8_t>((octet << 4) | (octet >> 4));
}

// Year, month, day, hour, minute, second as swapped semi-octets, then the zone in quarter
// hours: tens in bits 0 to 2 of the last octet, bit 3 the sign, units in its high nibble.
void decode_timestamp(OctetReader &r, SmsRecord *record) {
    unsigned field[TIMESTAMP_OCTETS];
    uint8_t zone = 0;
    for (int i = 0; i < TIMESTAMP_OCTETS; ++i) {
        zone = r.next();
        field[i] = swap_nibbles(zone);
    }
    std::snprintf(record->timestamp, sizeof record->timestamp,
                  "20%.2x-%.2x-%.2x %.2x:%.2x:%.2x %c%u%u", field[0], field[1], field[2], field[3],
                  field[4], field[5], (zone & 0x08) != 0 ? '-' : '+', zone & 0x07u,
                  static_cast<unsigned>(zone >> 4));
}

// The user data, by the data coding scheme; the text ends at the zero octet written last.
void decode_text(OctetReader &r, int udl, SmsRecord *record) {
    const uint8_t *ud = r.here();
    const int available = r.remaining();
    uint8_t *text = reinterpret_cast<uint8_t *>(record->text);
    int written = TEXT_CAPACITY;
    if (record->dcs == DCS_UCS2) {
        int octets = udl < available ? udl : available;
        ucs2toutf8(ud, &octets, text, &written);
    } else if (record->dcs == DCS_BIT7) {
        const int fitting = available * 8 / 7;
        int septets = udl < fitting ? udl : fitting;
        bit7toascii(ud, &septets, text, &written);
    } else {
        int limit = udl < available ? udl : available;
        if (limit > SMS_TEXT_SIZE - 1) limit = SMS_TEXT_SIZE - 1;
        written = 0;
        while (written < limit && ud[written] != 0) {
            text[written] = ud[written];
            ++written;
        }
    }
    record->text[written] = '\0';
}

}  // namespace

uint8_t *pdu_strtoul(const char *hex) {
    uint8_t *octets = pdu_buffers.octets;
    std::memset(octets, 0, PDU_OCTETS_SIZE);
    if (hex == nullptr) return octets;
    for (int n = 0; n < PDU_OCTETS_SIZE && hex[0] != '\0'; ++n) {
        octets[n] = hex_pair(hex[0], hex[1]);
        hex += hex[1] != '\0' ? 2 : 1;
    }
    return octets;
}

int pdu_decode_to_utf8(const char *hex, SmsRecord *record) {
    if (record == nullptr) return 0;
    OctetReader r{pdu_strtoul(hex), 0};
    const int sca_length = r.next();  // the type octet included
    record->sca_type = 0;
    if (sca_length > 0) {
        record->sca_type = r.next();
        r.skip(sca_length - 1);
    }
    record->first_octet = r.next();
    decode_sender(r, record);
    record->pid = r.next();
    record->dcs = r.next();
    decode_timestamp(r, record);
    const int udl = r.next();
    decode_text(r, udl, record);
    return 0;
}
