// SMS-DELIVER PDUs as received from the module, hexadecimal text.
#pragma once

#include <cstdint>

#include "sms/sms_record.h"

// Converts the text two hexadecimal digits per octet (an odd final digit makes an octet of
// its own) into the octet scratch buffer, zeroed first, up to its 1024 octets; returns it.
uint8_t *pdu_strtoul(const char *hex);

// Decodes the PDU `hex` into `record`; returns 0.  Lengths are taken as received: octets
// missing from a short PDU read as zero, and every field stays terminated within its size.
int pdu_decode_to_utf8(const char *hex, SmsRecord *record);
