/*
 * Turns plain strings into SMS-DELIVER texts in hexadecimal and reads SMS-SUBMIT texts back. The
 * 7-bit and UCS-2 builders encode the text with the conversions of the SMS code and state the user
 * data length in the unit of the coding, septets or octets. The part builders also put a six-octet
 * header in front, marked by the first octet 0x44.
 */
#include "sms_pdus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "sms/text_conversion.h"
#include "sms_test_hex.h"

namespace {

std::string octet_hex(int octet) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", octet & 0xFF);
    return text;
}

// One UTF-8 octet gives at most two octets of UCS-2, and the spare two keep the buffer from being
// empty. The result counts the octets, not dst_len, which stays at the capacity when the text is
// empty.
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
    return sim_deliver_pdu_fields(sender, dcs, udl, ud, first_octet);
}

// The length counts septets, not octets: eight characters are announced as 8 although they pack
// into 7 octets.
std::string deliver_bit7(const std::string &sender, const std::string &text) {
    return deliver_pdu(sender, 0x00, static_cast<int>(text.size()), packed(text, 0));
}

std::string deliver_ucs2(const std::string &sender, const std::string &text) {
    const std::string ud = ucs2_hex(text);
    return deliver_pdu(sender, 0x08, static_cast<int>(ud.size() / 2), ud);
}

// The header counts in the length: five characters make 10 octets, 16 with the header. UCS-2 needs
// no fill bit.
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

// A malformed PDU marks the test as failed but does not stop it, so the caller's checks still run.
SubmittedSms read_submit(const std::string &hex) {
    SubmittedSms sms;
    if (!sim_read_submit(hex, sms)) ADD_FAILURE() << "not an SMS-SUBMIT: " << hex;
    return sms;
}
