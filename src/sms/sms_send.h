// Every SMS leaves through the same AT+CMGS sequence in PDU mode: "AT+CMGS=%d" with the TPDU
// length, then the PDU in hexadecimal ended by Ctrl-Z, awaited as "AT+CMGS", tried at most
// three times.  The GSM response parser reports each sequence's final result once, to
// report_sms_sending_state (sms_client.h).
//
// The module keeps one length and one retry count for a resend, and its results carry no tag.
// So this file keeps the sequences in order and hands the module one at a time: the next
// sequence is queued only after the result of the one before it has arrived, and each result
// is given to the sequence it answers.  A sequence carries its owner: a send of the SMS server
// client (its send id and tel id) or none (a command reply, a relayed message).
#pragma once

#include <cstdint>

// One UCS-2 message (at most 70 characters, 5-minute validity) of the UTF-8 `text` to
// `number`.  0 when queued; -1 when `number` or `text` is null or empty, when the number is no
// destination (see sms_number_ok) or when too many messages wait already.
int send_sms_pdu(const char *number, const char *text);

// The most digits of a destination number.
constexpr int SMS_NUMBER_MAX = 20;
// Room for a destination: an optional "+", the digits and the terminator.
constexpr int SMS_NUMBER_SIZE = SMS_NUMBER_MAX + 2;
// A destination: an optional leading "+" and 1 to 20 decimal digits, nothing else.
bool sms_number_ok(const char *number);

// Whose sequence it is: a send of the SMS server client, or none.
struct SmsSendOwner {
    bool server;
    int send_id;
    int tel_id;
};

// Characters of the hexadecimal PDU text with its Ctrl-Z.
constexpr int SMS_PDU_TEXT_SIZE = 1600;
// Pause after "AT+CMGS=%d" before the PDU is written.
constexpr int SMS_CMGS_PAUSE_MS = 500;
// Tries of one sequence that the module answers "ERROR".
constexpr int SMS_SEND_TRIES = 3;
// How often a sequence at the module is looked for there (in its queue or wait).
constexpr uint64_t SMS_SEQUENCE_CHECK_MS = 120000;
// Sequences that wait for the module, beyond the one at the module; one more place is always
// kept for the SMS server client, whose sends come one at a time.
constexpr int SMS_SEND_QUEUE_SIZE = 9;

// Queues the AT+CMGS sequence of the PDU now in `pdupacket` (built for a destination that
// sms_number_ok accepted).  0, or -1 when it cannot be held (nothing is queued; the place
// kept for the server client means that its one send at a time is never refused).
int sms_queue_pdu(const SmsSendOwner &owner);

// The sequence at the module has its result: true with its owner when one was there, false
// when no sequence of this file was at the module.  The next sequence is queued at the next
// turn of the loop, after the parser has finished with the module's wait.
bool sms_sequence_result(SmsSendOwner *owner);

// Sequences held, the one at the module included.
int sms_send_queue_length();

// Drops every sequence and the start timer (tests).
void sms_send_reset_for_tests();
