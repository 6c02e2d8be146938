// Received messages that come in parts: each part carries a user data header naming its
// message (a reference, the number of parts) and its place.  The codec decodes a part with
// its header as the start of the text; here the header is read, the text decoded without it,
// and the parts of one message are held until the last one arrives.
#pragma once

#include <cstdint>

#include "sms/sms_record.h"

// Messages held incomplete at once; a part of a further message drops the oldest.
constexpr int SMS_CONCAT_MESSAGES = 4;
// Parts of one message that are put together; a message of more parts is taken part by part.
constexpr int SMS_CONCAT_MAX_PARTS = 8;
// An incomplete message older than this is dropped when the next part arrives.
constexpr uint64_t SMS_CONCAT_HOLD_MS = 10 * 60 * 1000;

struct SmsPartInfo {
    bool in_parts;  // the header names a concatenated message
    int reference;  // 8- or 16-bit reference of the message
    int total;      // its number of parts
    int sequence;   // this part's place, from 1
};

// For the PDU last decoded into `record` (its octets still in the codec's scratch buffer):
// when it carries a user data header, decodes the text again without the header and returns
// what the header says of the message's parts.
SmsPartInfo sms_take_user_data_header(SmsRecord *record);

// Holds a part.  True when `record` now holds the whole message: its parts' texts joined in
// order (cut at a whole character to the record's text field).  False while parts are
// missing (the part is held) or for a repeated part.
bool sms_concat_add(SmsRecord *record, const SmsPartInfo &part);

// Drops every held part (tests).
void sms_concat_reset_for_tests();
