// Fuzz target for received SMS PDUs and the text conversions behind them.
//
// Input: one byte choosing the job, then the data.  Jobs: the data as the hexadecimal line
// after "+CMT" (any text); the data as octets, written out in hexadecimal first, so that every
// octet pattern reaches the decoder; the data as UTF-8 text through the encoders and the form
// of a message.  Whatever the input, every record field stays terminated inside its size and
// every PDU built stays inside its buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/log.h"
#include "sms/pdu_buffers.h"
#include "sms/pdu_decode.h"
#include "sms/pdu_encode.h"
#include "sms/sms_form.h"
#include "sms/text_conversion.h"

namespace {

// The longest SMS-SUBMIT: 9 octets of fields, 128 octets of 255 digits, 140 of user data.
constexpr int PDU_LONGEST = 9 + 128 + 140;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

template <size_t N>
void check_terminated(const char (&field)[N]) {
    check(strnlen(field, N) < N);
}

void decode(const std::string &hex) {
    SmsRecord record;
    std::memset(&record, 0xA5, sizeof record);  // the decoder must terminate every field
    check(pdu_decode_to_utf8(hex.c_str(), &record) == 0);
    check_terminated(record.sender);
    check_terminated(record.timestamp);
    check_terminated(record.text);
}

std::string hex_of(const uint8_t *data, size_t size) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0x0F];
    }
    return hex;
}

void check_packet() {
    check(pdu_buffers.pdulen > 0 && pdu_buffers.pdulen <= PDU_LONGEST);
}

// The text as every sender of the daemon hands it over: the SMS commands' single UCS-2
// message, and the server client's forms with each of their PDUs.
void encode(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    pdu_encode(reinterpret_cast<const uint8_t *>(text.c_str()), 0, "+15550100123", SMS_DATA_UTF8);
    check_packet();
    static SmsForm form;
    const int length =
        size < SMS_FORM_DATA_SIZE * 2 ? static_cast<int>(size) : SMS_FORM_DATA_SIZE * 2;
    for (int coding : {SMS_CODING_BIT7, 0}) {
        sms_form_from_text(data, length, coding, &form);
        check(form.data_len >= 0 && form.data_len <= SMS_FORM_DATA_SIZE);
        check(form.parts >= 0 && form.parts <= 255);
        const int pdus = form.parts > 0 ? form.parts : 1;
        for (int part = 1; part <= pdus; ++part) {
            sms_form_encode(form, "1234", part);
            check_packet();
        }
    }
    uint8_t utf8[SMS_FORM_DATA_SIZE];
    int src_len = length;
    int dst_len = sizeof utf8;
    ucs2toutf8(data, &src_len, utf8, &dst_len);
    check(src_len >= 0 && src_len <= length && dst_len >= 0 &&
          dst_len <= static_cast<int>(sizeof utf8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    log_set_threshold(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t *rest = data + 1;
    const size_t rest_size = size - 1;
    switch (data[0] % 3) {
        case 0:
            decode(std::string(reinterpret_cast<const char *>(rest), rest_size));
            break;
        case 1:
            decode(hex_of(rest, rest_size));
            break;
        default:
            encode(rest, rest_size);
            break;
    }
    return 0;
}
