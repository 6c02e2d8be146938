// SMS PDUs on the module's side: the SMS-DELIVER that the simulated module hands the daemon
// for a received message, and the reading of the SMS-SUBMIT the daemon sends.
#pragma once

#include <string>

// A single SMS-DELIVER from `sender` (digits, "+" first for an international number) with
// `text` (UTF-8, at most 70 characters are kept): 7-bit when the text is ASCII, else UCS-2.
// Hexadecimal, as the module hands it over after "+CMT".
std::string sim_deliver_pdu(const std::string &sender, const std::string &text);

struct SimSubmit {
    std::string number;
    std::string text;
};

// Reads an SMS-SUBMIT (hexadecimal, the service-centre part first).  False for a PDU that is
// too short or malformed.
bool sim_read_submit(const std::string &hex, SimSubmit &out);
