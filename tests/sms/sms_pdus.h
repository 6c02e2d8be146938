// The PDUs of the SMS tests: SMS-DELIVER texts as the module hands them over, and the
// SMS-SUBMIT PDUs the gateway writes, read back.
#pragma once

#include <cstdint>
#include <string>

#include "sim/sim_sms_pdu.h"

// An SMS-DELIVER: sender (digits, "+" first for an international number), coding, the user
// data length and the user data in hexadecimal; `first_octet` 0x44 marks a user data header.
std::string deliver_pdu(const std::string &sender, uint8_t dcs, int udl, const std::string &ud,
                        uint8_t first_octet = 0x04);
// A 7-bit SMS-DELIVER of the ASCII `text`.
std::string deliver_bit7(const std::string &sender, const std::string &text);
// A UCS-2 SMS-DELIVER of the UTF-8 `text`.
std::string deliver_ucs2(const std::string &sender, const std::string &text);
// Part `part` of `total` of a 7-bit concatenated message with reference `reference`.
std::string deliver_bit7_part(const std::string &sender, int reference, int total, int part,
                              const std::string &text);
// The same in UCS-2, of the UTF-8 `text`.
std::string deliver_ucs2_part(const std::string &sender, int reference, int total, int part,
                              const std::string &text);

using SubmittedSms = SimSubmit;
// Reads back a single SMS-SUBMIT written as hexadecimal (a test failure when it is malformed).
SubmittedSms read_submit(const std::string &hex);
