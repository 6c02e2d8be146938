#include "sms_pdus.h"

#include <cstdio>
#include <vector>

#include "sms/text_conversion.h"
#include "sms_test_hex.h"

namespace {

constexpr const char *STAMP = "90102031540023";

std::string octet_hex(int octet) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", octet & 0xFF);
    return text;
}

std::string address_hex(const std::string &number) {
    const bool international = !number.empty() && number[0] == '+';
    std::string digits = international ? number.substr(1) : number;
    std::string hex = octet_hex(static_cast<int>(digits.size())) + (international ? "91" : "81");
    if (digits.size() % 2 != 0) digits += 'F';
    for (size_t i = 0; i < digits.size(); i += 2) {
        hex += digits[i + 1];
        hex += digits[i];
    }
    return hex;
}

std::string ucs2_hex(const std::string &text) {
    std::vector<uint8_t> out(2 * text.size() + 2);
    int src_len = static_cast<int>(text.size());
    int dst_len = static_cast<int>(out.size());
    const int octets =
        utf8toucs2(reinterpret_cast<const uint8_t *>(text.data()), &src_len, out.data(), &dst_len);
    return hex_of(out.data(), octets);
}

std::string packed(const std::string &text, int after_header) {
    std::vector<uint8_t> out(text.size() + 2);
    int src_len = static_cast<int>(text.size());
    int dst_len = static_cast<int>(out.size());
    bit7_pack(reinterpret_cast<const uint8_t *>(text.data()), &src_len, out.data(), &dst_len,
              after_header);
    return hex_of(out.data(), dst_len);
}

}  // namespace

std::string deliver_pdu(const std::string &sender, uint8_t dcs, int udl, const std::string &ud,
                        uint8_t first_octet) {
    return "00" + octet_hex(first_octet) + address_hex(sender) + "00" + octet_hex(dcs) + STAMP +
           octet_hex(udl) + ud;
}

std::string deliver_bit7(const std::string &sender, const std::string &text) {
    return deliver_pdu(sender, 0x00, static_cast<int>(text.size()), packed(text, 0));
}

std::string deliver_ucs2(const std::string &sender, const std::string &text) {
    const std::string ud = ucs2_hex(text);
    return deliver_pdu(sender, 0x08, static_cast<int>(ud.size() / 2), ud);
}

std::string deliver_ucs2_part(const std::string &sender, int reference, int total, int part,
                              const std::string &text) {
    const std::string ud =
        "050003" + octet_hex(reference) + octet_hex(total) + octet_hex(part) + ucs2_hex(text);
    return deliver_pdu(sender, 0x08, static_cast<int>(ud.size() / 2), ud, 0x44);
}

std::string deliver_bit7_part(const std::string &sender, int reference, int total, int part,
                              const std::string &text) {
    const std::string header = "050003" + octet_hex(reference) + octet_hex(total) + octet_hex(part);
    // The 6 header octets and one fill bit take 7 septets.
    return deliver_pdu(sender, 0x00, static_cast<int>(text.size()) + 7, header + packed(text, 1),
                       0x44);
}

SubmittedSms read_submit(const std::string &hex) {
    const std::vector<uint8_t> o = octets_of(hex);
    SubmittedSms sms;
    size_t at = 1 + o.at(0);
    const uint8_t first = o.at(at++);
    ++at;  // message reference
    const int digits = o.at(at++);
    if (o.at(at++) == 0x91) sms.number = "+";
    for (int i = 0; i < digits; ++i) {
        const uint8_t pair = o.at(at + static_cast<size_t>(i / 2));
        sms.number += static_cast<char>('0' + ((i % 2 == 0) ? (pair & 0x0F) : (pair >> 4)));
    }
    at += static_cast<size_t>((digits + 1) / 2);
    ++at;  // protocol identifier
    sms.dcs = o.at(at++);
    if ((first & 0x10) != 0) ++at;  // validity period
    int udl = o.at(at++);
    std::vector<uint8_t> text(512);
    int written = static_cast<int>(text.size());
    if (sms.dcs == 0x08) {
        ucs2toutf8(o.data() + at, &udl, text.data(), &written);
    } else {
        bit7toascii(o.data() + at, &udl, text.data(), &written);
    }
    sms.text.assign(reinterpret_cast<const char *>(text.data()), static_cast<size_t>(written));
    return sms;
}
