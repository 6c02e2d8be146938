// What happens to every SMS the GSM module receives: the administrator's commands (INFO,
// RESET, REBOOT), SMS dial, the relay towards the VoIP agent and back, or nothing.
//
// The SMS subsystem sits below the channel: what it needs from the line (texts to the VoIP
// agent, the line's idle test, the wait for the answer of a dialled call, the reboot) goes
// through SmsPeers, which the daemon plugs in.  A null function pointer means nobody is there
// and the call is skipped (an absent idle test counts as "not idle").
#pragma once

#include "core/line_channel.h"
#include "sms/sms_record.h"
#include "sms/sms_send.h"  // send_sms_pdu

struct SmsPeers {
    // unix_write: one text to the VoIP agent of the channel's line.
    int (*send_to_agent)(LineChannel *channel, const char *text, int len);
    // 1 while the channel is in its idle state (no call either way), else 0.
    int (*line_idle)(LineChannel *channel);
    // Puts the channel into "FXO WAITING ANSWER STATE" with `timeout_s` seconds, its digits
    // cleared, with the default timeout event: the dialled call goes on from there.
    void (*wait_answer)(LineChannel *channel, int timeout_s);
    // dev_reboot: starts "/sbin/reboot".
    void (*dev_reboot)();
};

void sms_set_peers(const SmsPeers &peers);
const SmsPeers &sms_peers();

// SMS operating modes (SMS_MODE).
constexpr int SMS_OP_NONE = 0;
constexpr int SMS_OP_DIAL = 1;   // "DIAL"
constexpr int SMS_OP_RELAY = 2;  // "RELAY"

// The seconds the channel waits for the answer of a call started by SMS dial.
constexpr int SMS_DIAL_ANSWER_TIMEOUT_S = 6;
// The pause between the factory reset of a RESET command and the reboot.
constexpr int SMS_RESET_REBOOT_DELAY_MS = 2000;

// One received message; `channel` is the channel in whose context the serial port is parsed
// (line 0), or null when there is none (then only the commands act).
void handle_sms(LineChannel *channel, SmsRecord *pdu);
// One PDU line that followed a "+CMT:" header: decoded into the codec's record (the parts
// of a longer message put together first), then handled.
void sms_received_line(LineChannel *channel, const char *pdu_line);

// 0 none, 1 dial, 2 relay: SMS_MODE compared exactly.
int sms_op_mode();
// SMS_DIAL_ENABLE as a decimal number, 0 when absent, empty or out of range.
int is_sms_dial();
// Removes every "+", "(" and ")" in place, keeping the order of the other characters.
void filt_plus(char *text);

// SMS dial: the message text is the number to call (shortened in place).
void handle_sms_dial(LineChannel *channel, SmsRecord *pdu);
// SMS relay towards the VoIP agent: "MSG %s\n%s\n%s" with SMS_FW_NUM, sender and text.
void forward_sms_to_agent(LineChannel *channel, SmsRecord *pdu);
// SMS relay from the VoIP agent: the text of its "MSG" message after "MSG" and the separator:
// two words, a space, the number, a line feed, the message text.
void agent_msg_to_sms(const char *request);

// Drops the pending reboot of a RESET command and the peers (tests).
void sms_receive_reset_for_tests();
