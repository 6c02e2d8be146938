// SMS-SUBMIT PDUs, built into `pdupacket` (pdu_buffers.h) with their length in `pdulen`.
// The TPDU length that "AT+CMGS=%d" carries is `pdulen` - 1.
#pragma once

#include <cstdint>

#include "sms/sms_data.h"

// The most destination digits taken: what the address-length octet can count.
constexpr int SMS_NUMBER_MAX_DIGITS = 255;

// Builds a single SMS-SUBMIT with a 5-minute validity period to `number` (digits, an optional
// leading "+"); returns `pdulen`.  Kind 2: `data_len` octets, at most 140.  Kind 3: the
// NUL-terminated text, cut to what fits in 140 octets of UCS-2 (`data_len` is not used).
// Kind 4: `data_len` septets (at most 160), packed in ceil(7 * septets / 8) octets.  Any
// other kind carries no user data.
int pdu_encode(const uint8_t *data, int data_len, const char *number, int kind);

// Builds part `part` (from 1) of a concatenated message of `total_parts` parts.  `data` is
// the whole message: `total_len` octets of UCS-2 (kind 2, 134 octets per part) or
// `total_len` characters of ASCII (kind 4, 153 characters per part, the low 7 bits of each
// packed behind the header and its fill bit).  A part beyond the data, or any other kind,
// carries the header alone.  Returns the number of user-data octets written behind the
// header.
int pdu_udh_encode(const uint8_t *data, int total_len, const char *number, int kind,
                   int total_parts, int part);
