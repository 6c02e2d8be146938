/*
 * Converts between text and the hexadecimal SMS PDUs exchanged with the daemon. In one direction
 * the sender and the text are encoded, with the coding chosen from the text, and joined into an
 * SMS-DELIVER. In the other, the hexadecimal is turned into octets and a reader with a moving
 * position takes the SMS-SUBMIT fields strictly in order, since the place of each field depends on
 * the lengths before it. The packing and character conversion are left to the shared text
 * conversion functions.
 */
#include "sim_sms_pdu.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/chars.h"
#include "sms/text_conversion.h"

namespace {

// Fixed, so the same sender and text give the same PDU in every run.
constexpr const char *TIME_STAMP = "90102031540023";
constexpr size_t MAX_UCS2_CHARACTERS = 70;
constexpr size_t MAX_BIT7_CHARACTERS = 160;
constexpr uint8_t DCS_BIT7 = 0x00;
constexpr uint8_t DCS_UCS2 = 0x08;
constexpr uint8_t TYPE_INTERNATIONAL = 0x91;
constexpr uint8_t TYPE_UNKNOWN = 0x81;
// A mask for the two bits of the first octet that tell which validity period follows.
constexpr uint8_t VALIDITY_PERIOD_FORMAT = 0x18;
constexpr uint8_t VALIDITY_RELATIVE = 0x10;

std::string octet_hex(unsigned octet) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", octet & 0xFFu);
    return text;
}

std::string hex_of(const std::vector<uint8_t> &octets, size_t count) {
    std::string hex;
    for (size_t i = 0; i < count && i < octets.size(); ++i) hex += octet_hex(octets[i]);
    return hex;
}

// Digits go in pairs with the two swapped, and an odd count is filled up with F. The length counts
// the digits without "+" or filler: "+15550100" gives 08 91 51551000, and "123" gives 03 81 21F3.
std::string address_hex(const std::string &number) {
    const bool international = !number.empty() && number[0] == '+';
    std::string digits = international ? number.substr(1) : number;
    std::string hex = octet_hex(static_cast<unsigned>(digits.size())) +
                      octet_hex(international ? TYPE_INTERNATIONAL : TYPE_UNKNOWN);
    if (digits.size() % 2 != 0) digits += 'F';
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        hex += digits[i + 1];
        hex += digits[i];
    }
    return hex;
}

bool is_ascii(const std::string &text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

// The user data length and the user data in hexadecimal.
std::pair<int, std::string> user_data(const std::string &text, uint8_t &dcs) {
    const auto *src = reinterpret_cast<const uint8_t *>(text.data());
    if (is_ascii(text)) {
        dcs = DCS_BIT7;
        const std::string kept = text.substr(0, MAX_BIT7_CHARACTERS);
        std::vector<uint8_t> out(kept.size() + 1);
        int src_len = static_cast<int>(kept.size());
        int dst_len = static_cast<int>(out.size());
        bit7_pack(reinterpret_cast<const uint8_t *>(kept.data()), &src_len, out.data(), &dst_len,
                  0);
        // The length of 7-bit text counts characters, not packed octets: 160 characters fill only
        // 140 octets. The UCS-2 branch below returns octets instead.
        return {src_len, hex_of(out, static_cast<size_t>(dst_len))};
    }
    dcs = DCS_UCS2;
    // Room for 140 octets, 70 characters of two octets each; dst_len passes this limit to the
    // conversion and brings back what was written.
    std::vector<uint8_t> out(2 * MAX_UCS2_CHARACTERS);
    int src_len = static_cast<int>(text.size());
    int dst_len = static_cast<int>(out.size());
    utf8toucs2(src, &src_len, out.data(), &dst_len);
    return {dst_len, hex_of(out, static_cast<size_t>(dst_len))};
}

int hex_digit(char c) {
    if (char_is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Octets are appended as they are read, so after a false the vector may hold the part before the
// bad digit.
bool octets_of(const std::string &hex, std::vector<uint8_t> &octets) {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        octets.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Reads the SMS-SUBMIT fields in order; every read checks that the octet is there.
struct SubmitReader {
    // A reference: the octets must outlive the reader and not change while it reads.
    const std::vector<uint8_t> &o;
    size_t at = 0;
    bool take(uint8_t &out) {
        if (at >= o.size()) return false;
        out = o[at++];
        return true;
    }
    bool skip(size_t count) {
        // `at` never passes the size, so the subtraction cannot wrap, whereas at + count could for
        // a huge count.
        if (count > o.size() - at) return false;
        at += count;
        return true;
    }
};

bool read_number(SubmitReader &reader, std::string &number) {
    uint8_t digits = 0;
    uint8_t type = 0;
    if (!reader.take(digits) || !reader.take(type)) return false;
    if (type == TYPE_INTERNATIONAL) number = "+";
    // The length field counts digits, so an odd count is rounded up: 7 digits take 4 octets.
    const size_t octets = (digits + 1u) / 2;
    if (octets > reader.o.size() - reader.at) return false;
    for (unsigned i = 0; i < digits; ++i) {
        const uint8_t pair = reader.o[reader.at + i / 2];
        // The first digit of a pair is in the low half: 0x51 reads as "15". Values from 10 up,
        // which are no decimal digits, become '?'.
        const unsigned digit = i % 2 == 0 ? (pair & 0x0Fu) : (pair >> 4);
        number += static_cast<char>(digit < 10 ? '0' + digit : '?');
    }
    return reader.skip(octets);
}

bool read_text(SubmitReader &reader, uint8_t dcs, std::string &text) {
    uint8_t udl = 0;
    if (!reader.take(udl)) return false;
    const uint8_t *data = reader.o.data() + reader.at;
    const size_t left = reader.o.size() - reader.at;
    std::vector<uint8_t> out(512);
    int written = static_cast<int>(out.size());
    int length = udl;
    if (dcs == DCS_UCS2) {
        if (udl > left) return false;
        ucs2toutf8(data, &length, out.data(), &written);
    } else {
        // Here the length counts 7-bit characters, so the octets needed are rounded up: 9
        // characters are 63 bits and need 8 octets. Any coding other than DCS_UCS2 is read this
        // way.
        if ((udl * 7u + 7) / 8 > left) return false;
        bit7toascii(data, &length, out.data(), &written);
    }
    text.assign(reinterpret_cast<const char *>(out.data()), static_cast<size_t>(written));
    return true;
}

}  // namespace

std::string sim_deliver_pdu_fields(const std::string &sender, uint8_t dcs, int udl,
                                   const std::string &ud_hex, uint8_t first_octet) {
    // The leading "00" is a service-centre part of length zero, the same part that sim_read_submit
    // skips.
    return "00" + octet_hex(first_octet) + address_hex(sender) + "00" + octet_hex(dcs) +
           TIME_STAMP + octet_hex(static_cast<unsigned>(udl)) + ud_hex;
}

std::string sim_deliver_pdu(const std::string &sender, const std::string &text) {
    uint8_t dcs = DCS_BIT7;
    // user_data also sets dcs, so it has to run before the fields are put together.
    const auto [udl, ud] = user_data(text, dcs);
    return sim_deliver_pdu_fields(sender, dcs, udl, ud);
}

bool sim_read_submit(const std::string &hex, SimSubmit &out) {
    std::vector<uint8_t> octets;
    if (!octets_of(hex, octets)) return false;
    SubmitReader reader{octets};
    uint8_t smsc = 0;
    uint8_t first = 0;
    uint8_t ignored = 0;
    uint8_t dcs = 0;
    if (!reader.take(smsc) || !reader.skip(smsc) || !reader.take(first) || !reader.take(ignored))
        return false;
    SimSubmit submit;
    if (!read_number(reader, submit.number) || !reader.take(ignored) || !reader.take(dcs))
        return false;
    submit.dcs = dcs;
    // The validity period: none, one relative octet, or seven octets of a time.
    const uint8_t validity = first & VALIDITY_PERIOD_FORMAT;
    // A first octet of 0x11 leaves 0x10 under the mask, so one octet is skipped; 0x01 leaves 0 and
    // nothing is skipped.
    const size_t validity_octets = validity == 0 ? 0 : validity == VALIDITY_RELATIVE ? 1 : 7;
    if (!reader.skip(validity_octets)) return false;
    if (!read_text(reader, dcs, submit.text)) return false;
    // Assigned only once everything has been read, so a false leaves the caller's value as it was.
    out = submit;
    return true;
}
