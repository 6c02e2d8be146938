// One received SMS, as decoded from its SMS-DELIVER PDU.
#pragma once

#include <cstdint>

constexpr int SMS_SENDER_SIZE = 64;
constexpr int SMS_TIMESTAMP_SIZE = 30;
constexpr int SMS_TEXT_SIZE = 222;

struct SmsRecord {
    uint8_t first_octet;  // the TPDU's first octet, as received
    uint8_t sca_type;     // type of address of the service centre (0 when none was given)
    uint8_t pid;          // TP-PID
    uint8_t dcs;          // TP-DCS: selects how the text was decoded
    // The originating address: digits, "+" first for an international number.
    char sender[SMS_SENDER_SIZE];
    // The service centre's time stamp: "2009-01-02 13:45:00 +32".
    char timestamp[SMS_TIMESTAMP_SIZE];
    // UTF-8 for a UCS-2 message, ASCII for a 7-bit one, the raw octets otherwise.
    char text[SMS_TEXT_SIZE];
};
