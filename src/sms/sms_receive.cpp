#include "sms/sms_receive.h"

#include <strings.h>

#include <cstring>

#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/pdu_buffers.h"
#include "sms/pdu_decode.h"
#include "sms/sms_commands.h"
#include "sms/sms_concat.h"

namespace {

SmsPeers peers;

// Characters of the command words.
constexpr int INFO_WORD = 4;
constexpr int RESET_WORD = 5;
constexpr int REBOOT_WORD = 6;

// Compares only the first `length` characters, ignoring case, so "reset 1" matches RESET and the
// rest is left for the command to read.
bool begins_with_word(const char *text, const char *word, int length) {
    return strncasecmp(text, word, static_cast<size_t>(length)) == 0;
}

// The reception line; a RESET or REBOOT text is shown only up to the end of its word.
void log_reception(const SmsRecord &pdu) {
    int shown = static_cast<int>(std::strlen(pdu.text));
    if (begins_with_word(pdu.text, "RESET", RESET_WORD)) shown = RESET_WORD;
    if (begins_with_word(pdu.text, "REBOOT", REBOOT_WORD)) shown = REBOOT_WORD;
    ATA_LOG(4, "src num is: %s\nSMS=[%s]", log_text(pdu.sender).text,
            log_text(pdu.text, static_cast<size_t>(shown)).text);
}

}  // namespace

void sms_set_peers(const SmsPeers &new_peers) {
    peers = new_peers;
}

const SmsPeers &sms_peers() {
    return peers;
}

int sms_op_mode() {
    const char *mode = getsyscfg("SMS_MODE");
    if (mode == nullptr) return SMS_OP_NONE;
    if (std::strcmp(mode, "DIAL") == 0) return SMS_OP_DIAL;
    if (std::strcmp(mode, "RELAY") == 0) return SMS_OP_RELAY;
    return SMS_OP_NONE;
}

int is_sms_dial() {
    return static_cast<int>(config_number("SMS_DIAL_ENABLE", 10, INT32_MIN, INT32_MAX, 0));
}

void filt_plus(char *text) {
    if (text == nullptr) return;
    char *out = text;
    // `out` never passes `in`, so copying within the same buffer is sound: "+49(30)1" becomes
    // "49301".
    for (const char *in = text; *in != '\0'; ++in) {
        if (*in != '+' && *in != '(' && *in != ')') *out++ = *in;
    }
    *out = '\0';
}

void handle_sms(LineChannel *channel, SmsRecord *pdu) {
    if (pdu == nullptr) return;
    // Both fields are terminated before the log line and the word tests read them as strings.
    pdu->sender[SMS_SENDER_SIZE - 1] = '\0';
    pdu->text[SMS_TEXT_SIZE - 1] = '\0';
    log_reception(*pdu);
    // Commands come before the mode test, so they act in every mode and without a channel.
    if (begins_with_word(pdu->text, "INFO", INFO_WORD)) {
        sms_info_reply(pdu->sender);
    } else if (begins_with_word(pdu->text, "RESET", RESET_WORD)) {
        sms_reset_command(pdu->text);
    } else if (begins_with_word(pdu->text, "REBOOT", REBOOT_WORD)) {
        sms_reboot_command(pdu->text);
    } else if (sms_op_mode() == SMS_OP_DIAL) {
        handle_sms_dial(channel, pdu);
    } else if (sms_op_mode() == SMS_OP_RELAY) {
        forward_sms_to_agent(channel, pdu);
    }
}

void sms_received_line(LineChannel *channel, const char *pdu_line) {
    if (pdu_line == nullptr) return;
    // The line as the module sent it, without its carriage return and line feed.
    char hex[2 * PDU_OCTETS_SIZE + 1];
    size_t length = std::strlen(pdu_line);
    while (length > 0 && (pdu_line[length - 1] == '\r' || pdu_line[length - 1] == '\n')) --length;
    if (length >= sizeof hex) length = sizeof hex - 1;
    std::memcpy(hex, pdu_line, length);
    hex[length] = '\0';
    // Cleared first, so no field of the previous message survives in this one.
    std::memset(&pdu_buffers.pdu, 0, sizeof pdu_buffers.pdu);
    pdu_decode_to_utf8(hex, &pdu_buffers.pdu);
    // A part of a longer message waits for the others.
    const SmsPartInfo part = sms_take_user_data_header(&pdu_buffers.pdu);
    // False means the message is incomplete or the part a repeat, so nothing is handled yet.
    if (!sms_concat_add(&pdu_buffers.pdu, part)) return;
    handle_sms(channel, &pdu_buffers.pdu);
}

void sms_receive_reset_for_tests() {
    peers = SmsPeers{};
    sms_commands_reset_for_tests();
    sms_concat_reset_for_tests();
}
