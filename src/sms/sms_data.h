// Data kinds, the codes that name what a caller hands to the SMS encoders, and the sizes of
// the user data they produce.
#pragma once

// UCS-2 octets, already converted, big-endian (data coding scheme 0x08).
constexpr int SMS_DATA_UCS2 = 2;
// UTF-8 text, NUL-terminated, converted to UCS-2 by the encoder (0x08).
constexpr int SMS_DATA_UTF8 = 3;
// GSM 7-bit (0x00): packed septets for a single message, ASCII text for a part.
constexpr int SMS_DATA_BIT7 = 4;

// Octets of user data in one message.
constexpr int SMS_USER_DATA_MAX = 140;
// Characters of one 7-bit message: 160 septets fill 140 octets.
constexpr int SMS_BIT7_MAX_CHARS = 160;
// UCS-2 octets per part of a concatenated message (67 characters) and characters per 7-bit
// part: behind the 6-octet header each fills the 140 octets.
constexpr int SMS_PART_UCS2_OCTETS = 134;
constexpr int SMS_PART_BIT7_CHARS = 153;
