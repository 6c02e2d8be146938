// The form in which a message text leaves: one PDU or the parts of a concatenated message,
// in 7-bit or UCS-2.  Decided once per message; each PDU is then built from it.
#pragma once

#include <cstdint>

// The most octets of data a message keeps: UCS-2 beyond it, or ASCII text beyond it, is cut.
constexpr int SMS_FORM_DATA_SIZE = 3500;
// The coding that sends a pure ASCII text in GSM 7-bit; with any other coding every text is
// sent in UCS-2.
constexpr int SMS_CODING_BIT7 = 4;

struct SmsForm {
    int kind;      // SMS_DATA_BIT7 or SMS_DATA_UCS2
    int data_len;  // septets of a single 7-bit message, characters of a long ASCII text, or
                   // octets of UCS-2
    int parts;     // parts of a concatenated message; 0 for a single message
    uint8_t data[SMS_FORM_DATA_SIZE];
};

// Chooses the form of `text_len` octets of UTF-8 `text`:
//   coding 4, ASCII of at most 160 characters: kind 4, the packed septets, single;
//   coding 4, ASCII of more than 160 characters: kind 4, the text itself, ceil(chars / 153)
//   parts;
//   any other text (or any text with another coding), as UCS-2: kind 2, single up to 140
//   octets, ceil(octets / 134) parts above.
// A text that is not valid UTF-8 converts as utf8toucs2 converts it (possibly to nothing).
void sms_form_from_text(const uint8_t *text, int text_len, int coding, SmsForm *form);

// Builds PDU `part` (from 1) of the message into `pdupacket`; a single message has the one
// PDU 1.  Returns `pdulen`.
int sms_form_encode(const SmsForm &form, const char *number, int part);
