// The SMS server client's send records and its answers: shared by the request handlers and
// the result handling.
#pragma once

#include <netinet/in.h>

#include "sms/sms_client.h"

// The record with `send_id`, or null.
SmsSendRecord *sms_record_find(SmsClient *client, int send_id);
// A new record in state 0 holding the form of `text`, appended to the list with its expiry
// timer started; null when the heap or the timers are exhausted.
SmsSendRecord *sms_record_create(SmsClient *client, int send_id, const char *text, int text_len);
// Unlinks and frees the record (its expiry timer, its data, the next-part timer when it was
// for this record).  A record whose next part was still to come had nothing at the module:
// the client goes on with its queued sends.
void sms_record_remove(SmsClient *client, SmsSendRecord *record);
void sms_record_restart_expiry(SmsSendRecord *record);
// Builds PDU `part` (from 1) of the record for its current destination into `pdupacket`.
void sms_record_encode(const SmsSendRecord &record, int part);
int sms_record_tel_id(const SmsSendRecord &record);

// Starts the first PDU of the record's current destination (state 3, parts sent 1 for a
// concatenated message).
void sms_record_start(SmsSendRecord *record);
// After a finished send: the first queued record is started and every other record
// still marked at the module fails.  1 when a record was started; else clears `busy`, 0.
int sms_client_walk(SmsClient *client, int send_id, int tel_id);

// Forgets the server's PDU at the module (a fresh client).
void sms_client_results_reset();

// Formats an answer into the 1500-octet buffer and sends it to `to`; logs "sendto:%m" on
// failure.  When `logged`, the answer is logged first ("sock:%d ip:%s port:%d sendbuf:%s
// len:%d").
void sms_client_answer(SmsClient *client, const sockaddr_in &to, bool logged, const char *format,
                       ...) __attribute__((format(printf, 4, 5)));

// The request handlers; `text` is the whole datagram (NUL-terminated), `from` its source.
void sms_request_msg(SmsClient *client, const char *text, const sockaddr_in &from);
void sms_request_password(SmsClient *client, const char *text, const sockaddr_in &from);
void sms_request_send(SmsClient *client, const char *text, const sockaddr_in &from);
void sms_request_done(SmsClient *client, const char *text, const sockaddr_in &from);
