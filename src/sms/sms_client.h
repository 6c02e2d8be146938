// The SMS server client: a remote SMS server announces a message over UDP, authenticates
// itself with the client's password, names one destination at a time and polls for each
// result; the client sends the message through the GSM module and answers.  It registers
// with the server from local port 9991 every 30 seconds.
//
// Only datagrams from the configured server's address and port are taken; the others are
// counted and dropped.  Send ids and tel ids are read as atoi reads them, negative ones too
// (tel id 0 names no destination); a request whose id does not fit 32 bits is ignored, as one
// that lacks the field.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/event_loop.h"
#include "sms/sms_send.h"

constexpr uint16_t SMS_CLIENT_PORT = 9991;
constexpr int SMS_MAX_SENDS = 50;
constexpr uint64_t SMS_REGISTER_INTERVAL_MS = 30000;
constexpr uint64_t SMS_SEND_EXPIRY_MS = 90000;
constexpr uint64_t SMS_NEXT_PART_DELAY_MS = 500;
constexpr int SMS_TEL_IDS = 10;
constexpr int SMS_DATAGRAM_SIZE = 3500;
constexpr int SMS_ANSWER_SIZE = 1500;
constexpr int SMS_REGISTRATION_SIZE = 1024;

// States of a send record.
enum SmsSendState {
    SMS_SEND_ANNOUNCED = 0,      // MSG: not authenticated
    SMS_SEND_AUTHENTICATED = 1,  // PASSWORD: no destination yet
    SMS_SEND_QUEUED = 2,         // SEND while another send is at the module
    SMS_SEND_AT_MODULE = 3,      // the destination's PDU (or one part) is at the module
    SMS_SEND_SENT = 4,
    SMS_SEND_FAILED = 5,
};

struct SmsSendRecord {
    TimerHandle expiry_timer;  // 90000 ms, one-shot: sms_send_expired
    int send_id;
    uint8_t *data;                 // what the encoder needs for every destination (heap)
    int data_len;                  // octets of UCS-2, septets of one 7-bit message, or characters
    int kind;                      // SMS_DATA_UCS2 or SMS_DATA_BIT7
    int parts;                     // parts of a concatenated message; 0 for one message
    int parts_sent;                // parts handed to the module for the current destination
    sockaddr_in reply_address;     // source of the last accepted SEND
    int state;                     // SmsSendState
    char number[SMS_NUMBER_SIZE];  // the current destination, empty before the first
    int tel_ids[SMS_TEL_IDS];      // the current tel id and those already sent; 0 is an empty slot
    int current;                   // slot of the current tel id
    SmsSendRecord *next;
};

struct SmsClient {
    int socket;
    char *password;
    char *id;
    TimerHandle register_timer;       // 30000 ms, repeating: sms_cli_register
    TimerHandle next_part_timer;      // 500 ms, one-shot: timeout_do_send; null when none
    SmsSendRecord *next_part_record;  // the record the next-part timer is for
    int request;                      // carried by the next registration, from 1
    int coding;                       // SMS_CODING_BIT7: pure ASCII in 7-bit; else UCS-2
    sockaddr_in server;
    int maximum;
    int count;
    int busy;                    // a PDU of this client is at the module
    SmsSendRecord *records;      // in creation order
    uint32_t foreign_datagrams;  // datagrams from another address or port, dropped
    int server_heard;            // 1 once a datagram came from the server: it knows the client
};

// The running client, or null.
extern SmsClient *sms_client;

// Reads SMS_SENDER ("1"), SMS_SERVER, SMS_PORT, SMS_CLI_ID and SMS_CLI_PASSWD and starts the
// client: 0, or -1 when a key is missing (then nothing is logged and nothing started).
int sms_init();
// Creates and starts the client (socket bound to `local_port`); null on failure.
SmsClient *sms_cli_init(uint16_t local_port, int maximum, const char *server, uint16_t port,
                        const char *id, const char *password, int coding);
// Sends one registration: "req:%d;id:%.64s;pass:%.64s;".
void sms_cli_register(void *client);
// The socket's input callback.
void sms_udps_callback(void *client, int events, int fd);
// One datagram of `length` octets from `from`, as the input callback takes it: cut to the
// 3500-octet buffer, dropped unless it comes from the server, logged, and acted on.
void sms_client_datagram(SmsClient *client, const char *datagram, int length,
                         const sockaddr_in &from);

// The final result of the AT+CMGS sequence at the module: 0 sent, 1 failed.  Given to the
// sequence it answers; a send of the server client then goes on (GsmPeers plugs this in).
// 0, or -1 when there is no client or the result is not one of the client's sends.
int report_sms_sending_state(int failed);

// -1 without a client, 1 when another PDU of this client was started or scheduled, 0 when the
// client has nothing more at the module.
int do_send_finish(int send_id, int tel_id, int status);
// Records the ids as the send in progress and queues the AT+CMGS sequence of `pdupacket`.
int do_pdu_send(int send_id, int tel_id);
// The next-part timer's callback.
void timeout_do_send(void *record);
// The expiry timer's callback: removes the record.
void sms_send_expired(void *record);

// True with the ids of the server's PDU at the module; false when none is there.
bool sms_send_in_progress(int *send_id, int *tel_id);

// Stops the client, closes its socket and frees every record; drops every held SMS, the
// receive side's pending reboot and the peers: a fresh SMS subsystem (tests).
void sms_reset_for_tests();
