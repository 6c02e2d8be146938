// The server's requests: MSG announces a message, PASSWORD authenticates the server for it,
// SEND names one destination, DONE ends the message.  Fields are separated by single spaces;
// a request that lacks a field it needs is ignored.
#include <cstdint>
#include <cstring>

#include "platform/chars.h"
#include "platform/config_number.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/sms_client_records.h"

namespace {

// The text after the `n`-th space of `text`, or null when there are fewer spaces.
const char *after_space(const char *text, int n) {
    for (int i = 0; i < n; ++i) {
        text = std::strchr(text, ' ');
        if (text == nullptr) return nullptr;
        ++text;
    }
    return text;
}

// Characters of an id field that are looked at.
constexpr size_t ID_FIELD_SIZE = 16;

// The id that the field starts with, read as atoi reads it, negative ones too; false when the
// field is missing or the number is beyond 32 bits (such a request is ignored, as one without
// the field).  Only the number itself is read (and logged when out of range): never what
// follows it, which may be a password.
bool read_id(const char *field, int *id) {
    if (field == nullptr) return false;
    // What atoi reads of the field: white space (no field separator), a sign, the digits.
    const char *end = field;
    while (*end != ' ' && *end != '\n' && char_is_space(*end)) ++end;
    if (*end == '+' || *end == '-') ++end;
    while (char_is_digit(*end)) ++end;
    char digits[ID_FIELD_SIZE];
    size_t length = static_cast<size_t>(end - field);
    if (length >= sizeof digits) length = sizeof digits - 1;
    std::memcpy(digits, field, length);
    digits[length] = '\0';
    const auto value = parse_config_number(digits, 10, INT32_MIN, INT32_MAX, "SMS server id");
    if (!value) return false;
    *id = static_cast<int>(*value);
    return true;
}

void answer_by_state(SmsClient *client, const SmsSendRecord &record, const sockaddr_in &from) {
    switch (record.state) {
        case SMS_SEND_ANNOUNCED:
            sms_client_answer(client, from, false, "PASSWORD %d\n", record.send_id);
            break;
        case SMS_SEND_QUEUED:
        case SMS_SEND_AT_MODULE:
            sms_client_answer(client, from, false, "WAIT %d %d \n", record.send_id,
                              sms_record_tel_id(record));
            break;
        default:
            sms_client_answer(client, from, false, "SEND %d\n", record.send_id);
            break;
    }
}

// The destination runs to the first line feed or the end; a carriage return before the line
// feed is not part of it.  False when it does not fit.
bool read_number(const char *field, char *number) {
    size_t length = std::strcspn(field, "\n");
    if (length > 0 && field[length - 1] == '\r') --length;
    if (length >= SMS_NUMBER_SIZE) return false;
    std::memcpy(number, field, length);
    number[length] = '\0';
    return true;
}

// Answer to a SEND whose tel id is no new destination; false when it is one.
bool answer_known_tel_id(SmsClient *client, const SmsSendRecord &record, int tel_id,
                         const sockaddr_in &from) {
    if (tel_id == sms_record_tel_id(record)) {
        if (record.state == SMS_SEND_QUEUED || record.state == SMS_SEND_AT_MODULE) {
            sms_client_answer(client, from, false, "WAIT %d %d \n", record.send_id, tel_id);
        } else if (record.state == SMS_SEND_SENT) {
            sms_client_answer(client, from, false, "OK %d %d \n", record.send_id, tel_id);
        } else if (record.state == SMS_SEND_FAILED) {
            sms_client_answer(client, from, false, "ERROR %d %d \n", record.send_id, tel_id);
        }
        return true;
    }
    for (int slot = 0; slot < SMS_TEL_IDS; ++slot) {
        if (slot != record.current && record.tel_ids[slot] == tel_id) {
            sms_client_answer(client, from, false, "OK %d %d\n", record.send_id, tel_id);
            return true;
        }
    }
    return false;
}

// Takes the new destination into the record's current slot.
void take_destination(SmsSendRecord *record, int tel_id, const char *number,
                      const sockaddr_in &from) {
    if (record->state != SMS_SEND_FAILED) record->current = (record->current + 1) % SMS_TEL_IDS;
    record->tel_ids[record->current] = tel_id;
    std::strcpy(record->number, number);
    record->reply_address = from;
    record->parts_sent = 0;
}

}  // namespace

void sms_request_msg(SmsClient *client, const char *text, const sockaddr_in &from) {
    int send_id = 0;
    const char *message = after_space(text, 3);
    if (!read_id(after_space(text, 1), &send_id) || message == nullptr) return;
    size_t shown = std::strlen(text);
    if (shown > 0 && text[shown - 1] == '\n') --shown;  // the line's end is the log's
    ATA_LOG(4, "%s", log_text(text, shown).text);
    if (const SmsSendRecord *record = sms_record_find(client, send_id)) {
        answer_by_state(client, *record, from);
        return;
    }
    if (client->count >= client->maximum) {
        sms_client_answer(client, from, false, "ERROR %d too_many_sends_in_server\n", send_id);
        return;
    }
    int length = static_cast<int>(std::strlen(message));
    if (length > 0 && message[length - 1] == '\n') --length;
    if (sms_record_create(client, send_id, message, length) == nullptr) return;
    sms_client_answer(client, from, false, "PASSWORD %d\n", send_id);
}

void sms_request_password(SmsClient *client, const char *text, const sockaddr_in &from) {
    int send_id = 0;
    const char *password = after_space(text, 2);
    if (!read_id(after_space(text, 1), &send_id) || password == nullptr) return;
    SmsSendRecord *record = client->records;
    for (; record != nullptr; record = record->next) {
        sms_record_restart_expiry(record);
        if (record->send_id == send_id) break;
    }
    if (record == nullptr) return;
    if (record->state == SMS_SEND_ANNOUNCED) {
        const size_t expected = std::strlen(client->password);
        if (std::strncmp(password, client->password, expected) == 0) {
            record->state = SMS_SEND_AUTHENTICATED;
        }
    }
    if (record->state == SMS_SEND_AUTHENTICATED) {
        sms_client_answer(client, from, false, "SEND %d\n", send_id);
    } else {
        sms_client_answer(client, from, false, "ERROR %d PASSWORD\n", send_id);
    }
}

void sms_request_send(SmsClient *client, const char *text, const sockaddr_in &from) {
    int send_id = 0;
    int tel_id = 0;
    const char *field = after_space(text, 3);
    if (!read_id(after_space(text, 1), &send_id) || !read_id(after_space(text, 2), &tel_id) ||
        field == nullptr) {
        return;
    }
    SmsSendRecord *record = sms_record_find(client, send_id);
    if (record == nullptr || record->state == SMS_SEND_ANNOUNCED) {
        sms_client_answer(client, from, false, "ERROR %d SENDID\n", send_id);
        return;
    }
    sms_record_restart_expiry(record);
    // 0 marks an empty slot of the ring: it names no destination, sent or to send.
    if (tel_id == 0 || answer_known_tel_id(client, *record, tel_id, from)) return;
    if (record->state == SMS_SEND_QUEUED || record->state == SMS_SEND_AT_MODULE) return;
    char number[SMS_NUMBER_SIZE] = "";
    const bool number_ok = read_number(field, number) && sms_number_ok(number);
    take_destination(record, tel_id, number, from);
    if (!number_ok) {
        // A destination that is no telephone number fails as a send the module refused.
        ATA_LOG(4, "send(%d,%d): the number is not a telephone number", send_id, tel_id);
        record->state = SMS_SEND_FAILED;
        sms_client_answer(client, from, true, "ERROR %d %d errorstatus:%d\n", send_id, tel_id, 1);
        return;
    }
    if (client->busy) {
        record->state = SMS_SEND_QUEUED;
    } else {
        client->busy = 1;
        sms_record_start(record);
    }
    sms_client_answer(client, from, false, "WAIT %d %d \n", send_id, tel_id);
}

void sms_request_done(SmsClient *client, const char *text, const sockaddr_in &from) {
    int send_id = 0;
    if (!read_id(after_space(text, 1), &send_id)) return;
    SmsSendRecord *record = sms_record_find(client, send_id);
    if (record == nullptr) return;
    sms_record_remove(client, record);
    sms_client_answer(client, from, false, "DONE %d\n", send_id);
}
