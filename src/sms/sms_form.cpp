/*
 * Turns a message text into the octets and part count it leaves with, then builds its PDUs one by
 * one. sms_form_from_text fills the form once and sms_form_encode only reads it, so the parts can
 * be built in turn. A part count of 0 marks a single message and selects the plain encoder.
 */
#include "sms/sms_form.h"

#include <cstring>

#include "sms/pdu_buffers.h"
#include "sms/pdu_encode.h"
#include "sms/text_conversion.h"

namespace {

// Rounds up, so a remainder gets its own part: 161 characters at 153 a part give 313 / 153 = 2.
int parts_of(int length, int part_size) {
    return (length + part_size - 1) / part_size;
}

void choose_ucs2(SmsForm *form, int octets) {
    form->kind = SMS_DATA_UCS2;
    form->data_len = octets;
    form->parts = octets > SMS_USER_DATA_MAX ? parts_of(octets, SMS_PART_UCS2_OCTETS) : 0;
}

// The result of utf8toucs2, which leaves the lengths alone for an empty text.
void convert_to_ucs2(const uint8_t *text, int text_len, SmsForm *form) {
    int src_len = text_len;
    int dst_len = SMS_FORM_DATA_SIZE;
    choose_ucs2(form, utf8toucs2(text, &src_len, form->data, &dst_len));
}

}  // namespace

void sms_form_from_text(const uint8_t *text, int text_len, int coding, SmsForm *form) {
    if (form == nullptr) return;
    std::memset(form, 0, sizeof *form);
    if (text == nullptr || text_len < 0) text_len = 0;
    if (coding != SMS_CODING_BIT7) {
        convert_to_ucs2(text, text_len, form);
        return;
    }
    int src_len = text_len;
    int dst_len = SMS_FORM_DATA_SIZE;
    static const uint8_t empty[1] = {0};
    const uint8_t *source = text != nullptr ? text : empty;
    if (asciitobit7(source, &src_len, form->data, &dst_len, 0) == SMS_DATA_UCS2) {
        choose_ucs2(form, dst_len);
        return;
    }
    form->kind = SMS_DATA_BIT7;
    if (text_len <= SMS_BIT7_MAX_CHARS) {
        form->data_len = src_len;
        return;
    }
    // The plain characters overwrite the packed septets, because pdu_udh_encode takes ASCII for a
    // part; beyond 3500 characters the text is cut.
    const int chars = text_len < SMS_FORM_DATA_SIZE ? text_len : SMS_FORM_DATA_SIZE;
    std::memcpy(form->data, source, static_cast<size_t>(chars));
    form->data_len = chars;
    form->parts = parts_of(chars, SMS_PART_BIT7_CHARS);
}

int sms_form_encode(const SmsForm &form, const char *number, int part) {
    if (form.parts == 0) return pdu_encode(form.data, form.data_len, number, form.kind);
    pdu_udh_encode(form.data, form.data_len, number, form.kind, form.parts, part);
    return pdu_buffers.pdulen;
}
