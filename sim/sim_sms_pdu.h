// SMS PDUs on the module's side: the SMS-DELIVER that the simulated module hands the daemon
// for a received message, and the reading of the SMS-SUBMIT the daemon sends.
#pragma once

#include <cstdint>
#include <string>

// A single SMS-DELIVER from `sender` (digits, "+" first for an international number) with
// `text` (UTF-8, at most 70 characters are kept): 7-bit when the text is ASCII, else UCS-2.
// Hexadecimal, as the module hands it over after "+CMT".
std::string sim_deliver_pdu(const std::string &sender, const std::string &text);

// An SMS-DELIVER from its fields: `dcs` the coding, `udl` the user data length, `ud_hex` the
// user data in hexadecimal; `first_octet` 0x44 marks a user data header.
std::string sim_deliver_pdu_fields(const std::string &sender, uint8_t dcs, int udl,
                                   const std::string &ud_hex, uint8_t first_octet = 0x04);

struct SimSubmit {
    std::string number;
    int dcs = -1;      // the coding: 0x00 7-bit, 0x08 UCS-2
    std::string text;  // UTF-8 of a UCS-2 message, ASCII of a 7-bit one
};

// Reads an SMS-SUBMIT (hexadecimal, the service-centre part first).  False for a PDU that is
// too short or malformed.
bool sim_read_submit(const std::string &hex, SimSubmit &out);
