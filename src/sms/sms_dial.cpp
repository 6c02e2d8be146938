// SMS dial: a received text is the number of a VoIP call that the gateway places on line 0;
// SMS_DIAL_ENABLE says how the sender is passed on (1 "PNUM", 2 the one-time GSM number of
// the next call from the VoIP side, 3 after the number as "*sender").
#include <cstdio>
#include <cstring>

#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/sms_receive.h"

namespace {

constexpr int SMS_DIAL_PNUM = 1;
constexpr int SMS_DIAL_FORWARD = 2;
constexpr int SMS_DIAL_SENDER_AFTER = 3;
constexpr int DIAL_TEXT_SIZE = 256;

void send_text(LineChannel *channel, const char *text) {
    const SmsPeers &peers = sms_peers();
    if (peers.send_to_agent != nullptr) {
        peers.send_to_agent(channel, text, static_cast<int>(std::strlen(text)));
    }
}

bool line_is_idle(LineChannel *channel) {
    const SmsPeers &peers = sms_peers();
    return channel != nullptr && peers.line_idle != nullptr && peers.line_idle(channel) != 0;
}

// The number in the text: it ends before the first line feed (the agent takes a line feed as
// the end of a message, so the rest of a sender's text must not reach it as messages of its
// own); a last character that is no digit goes (a carriage return, a "#"), then every "+",
// "(" and ")".
void clean_number(char *text) {
    text[std::strcspn(text, "\n")] = '\0';
    const size_t length = std::strlen(text);
    if (length > 0 && !char_is_digit(text[length - 1])) text[length - 1] = '\0';
    filt_plus(text);
}

void build_dial_text(char *dial, const char *number, const char *sender, int mode) {
    const char *prefix = getsyscfg("SMS_PREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        std::snprintf(dial, DIAL_TEXT_SIZE, "%s%s", prefix, number);
    } else {
        std::snprintf(dial, DIAL_TEXT_SIZE, "%s", number);
    }
    if (mode == SMS_DIAL_SENDER_AFTER) {
        const size_t used = std::strlen(dial);
        std::snprintf(dial + used, DIAL_TEXT_SIZE - used, "*%s", sender);
    }
}

}  // namespace

void handle_sms_dial(LineChannel *channel, SmsRecord *pdu) {
    const int mode = is_sms_dial();
    if (mode == 0) return;
    if (!line_is_idle(channel)) {
        ATA_LOG(4, "SMS dial from %s ignored: line 0 is not idle", log_text(pdu->sender).text);
        return;
    }
    clean_number(pdu->text);
    if (pdu->text[0] == '\0') {
        ATA_LOG(4, "SMS dial from %s ignored: no number in the text", log_text(pdu->sender).text);
        return;
    }
    if (mode == SMS_DIAL_PNUM) {
        char pnum[SMS_SENDER_SIZE + 8];
        std::snprintf(pnum, sizeof pnum, "PNUM %s", pdu->sender);
        send_text(channel, pnum);
    } else if (mode == SMS_DIAL_FORWARD) {
        setsyscfg("L1_T_FW_NUM_TO_PSTN", pdu->sender);
    }
    send_text(channel, "hd");
    char dial[DIAL_TEXT_SIZE];
    build_dial_text(dial, pdu->text, pdu->sender, mode);
    send_text(channel, dial);
    const SmsPeers &peers = sms_peers();
    if (peers.wait_answer != nullptr) peers.wait_answer(channel, SMS_DIAL_ANSWER_TIMEOUT_S);
}
