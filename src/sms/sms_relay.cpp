// SMS relay (SMS_MODE "RELAY"): received messages go to the VoIP agent, and the agent's "MSG"
// messages leave as SMS.
#include <cstdio>
#include <cstring>

#include "platform/config_store.h"
#include "platform/log.h"
#include "sms/sms_receive.h"
#include "sms/sms_send.h"

namespace {

// Sender and text take at most 63 + 221 characters and the fixed "MSG ", with two line feeds, 6
// more; that leaves 221 for the forward number.
constexpr int RELAY_TEXT_SIZE = 512;

}  // namespace

// Without SMS_FW_NUM nothing is relayed.
void forward_sms_to_agent(LineChannel *channel, SmsRecord *pdu) {
    const char *forward_number = getsyscfg("SMS_FW_NUM");
    if (forward_number == nullptr) return;
    char relayed[RELAY_TEXT_SIZE];
    std::snprintf(relayed, sizeof relayed, "MSG %s\n%s\n%s", forward_number, pdu->sender,
                  pdu->text);
    const SmsPeers &peers = sms_peers();
    if (peers.send_to_agent != nullptr) {
        peers.send_to_agent(channel, relayed, static_cast<int>(std::strlen(relayed)));
    }
}

void agent_msg_to_sms(const char *request) {
    if (request == nullptr || sms_op_mode() != SMS_OP_RELAY) return;
    // Skips two words to reach the number: "a b 123\nHello" gives "123" and "Hello". A request
    // lacking either space or the line feed is dropped.
    const char *first = std::strchr(request, ' ');
    const char *second = first != nullptr ? std::strchr(first + 1, ' ') : nullptr;
    if (second == nullptr) return;
    const char *number = second + 1;
    const char *line_feed = std::strchr(number, '\n');
    if (line_feed == nullptr) return;
    size_t length = static_cast<size_t>(line_feed - number);
    if (length > 0 && number[length - 1] == '\r') --length;
    // Checked before the copy: at most 21 characters, a "+" and 20 digits, leave room for the
    // terminator.
    if (length >= SMS_NUMBER_SIZE) {
        ATA_LOG(4, "no SMS for the VoIP agent: the number has more than %d digits", SMS_NUMBER_MAX);
        return;
    }
    char destination[SMS_NUMBER_SIZE];
    std::memcpy(destination, number, length);
    destination[length] = '\0';
    // Later line feeds stay in the text; send_sms_pdu refuses an empty number or text.
    send_sms_pdu(destination, line_feed + 1);
}
