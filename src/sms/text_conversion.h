// Text conversions of the SMS paths: UTF-8 to and from big-endian UCS-2, and ASCII to and
// from the packed GSM 7-bit form (septet values are the ASCII codes, no alphabet table).
//
// Lengths go in and out through the same variables: in, `src_len` is the size of the source
// and `dst_len` the capacity of `dst`; out, what was consumed and what was written.
#pragma once

#include <cstdint>

#include "sms/sms_data.h"

// Converts UTF-8 of one-, two- and three-octet sequences to UCS-2, high octet first; returns
// the octets written.  An unusable lead octet ends the conversion, keeping what came before
// it ("convert fail 0xF0 0xE0\n"); a broken continuation octet fails the whole conversion
// ("convert fail SEQ\n"), with 0 consumed and 0 written (the octets already written are
// zeroed).  A sequence cut by the end of the source is left out.  Only whole characters are
// written within `dst_len`.  Returns 0 without touching the lengths when a pointer is null or
// the source is empty.
int utf8toucs2(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len);

// Converts UCS-2 (high octet first) to UTF-8, one to three octets per unit, surrogates as
// they stand; stops before a unit whose encoding does not fit in `dst_len`.  Adds no
// terminator.  Returns 0.
int ucs2toutf8(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len);

// Returns the data kind the text ended up in.  A text with an octet above 0x7F is converted
// by utf8toucs2 into `dst` (SMS_DATA_UCS2).  An ASCII text of more than 160 characters is
// left alone (SMS_DATA_BIT7, lengths unchanged: it is sent in parts).  Otherwise the
// characters are packed by bit7_pack (SMS_DATA_BIT7).
int asciitobit7(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len, int after_header);

// Packs the low 7 bits of each character, least significant bits first; `after_header`
// non-zero puts one zero fill bit in front (user data behind a 6-octet header).  Packs only
// whole septets within `dst_len` octets; the unused high bits of the last octet are zero.
// Out: characters packed and octets written.
void bit7_pack(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len, int after_header);

// Unpacks `src_len` septets (from ceil(7 * src_len / 8) octets of `src`) into at most
// `dst_len` characters; returns the characters written, which `dst_len` reports as well.
int bit7toascii(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len);
