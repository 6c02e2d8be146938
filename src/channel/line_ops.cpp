// Going off and on hook towards the agent, forwarding the GSM caller's number, the fixed
// forward and dialling out to the VoIP side.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channel/channel_state.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "voip/agent_link.h"

namespace {

constexpr const char *HOOK_UP_EVENT = "HookUp";
constexpr const char *HOOK_DOWN_EVENT = "HookDown";
// A third hook state beside 0 (on hook) and 1 (off hook), held from the start of a fixed forward.
constexpr int HOOK_STATE_FIXED_FORWARD = 2;

// A missing setting equals nothing, so the callers fall back to their default.
bool value_is(const char *value, const char *expected) {
    return value != nullptr && std::strcmp(value, expected) == 0;
}

}  // namespace

// The terminating null is not counted in the length sent.
int send_to_agent(FxoChannel *channel, const char *text) {
    return unix_write(channel, text, static_cast<int>(std::strlen(text)));
}

void fxo_hook_up(FxoChannel *channel, int send_hd) {
    if (send_hd != 0) send_to_agent(channel, "hd");
    channel->hook_state = 1;
    if (channel->led != nullptr) ata_emit_event(channel->led, HOOK_UP_EVENT, nullptr);
    channel->fixed_forward = 0;
    // Told last, so that the client finds the new hook state already in the record.
    tell_group_client(channel);
}

void fxo_hook_down(FxoChannel *channel) {
    send_to_agent(channel, "hu");
    channel->hook_state = 0;
    // Clearing the pointer after the free keeps the number out of the next call and prevents a
    // second free.
    std::free(channel->caller_id);
    channel->caller_id = nullptr;
    if (channel->led != nullptr) ata_emit_event(channel->led, HOOK_DOWN_EVENT, nullptr);
    channel->fixed_forward = 0;
    channel->gsm_ringing = 0;
    tell_group_client(channel);
}

// Forwarding is on unless switched off: H323 with "0" gives 0, H323 with no value gives 1. Every
// other endpoint type, also an unset one, goes by SIP_CID_FW_MODE.
int cid_fw() {
    if (value_is(getsyscfg("ENDPOINT_TYPE"), "H323"))
        return value_is(getsyscfg("H323_CID_FW"), "0") ? 0 : 1;
    return value_is(getsyscfg("SIP_CID_FW_MODE"), "DISABLE") ? 0 : 1;
}

// An unset endpoint type counts as "SIP" and an unset mode as "1". The result is a copy in one
// buffer shared by all lines, so use it before asking again.
const char *sip_cid_fw_prefix() {
    const char *endpoint = getsyscfg("ENDPOINT_TYPE");
    if (endpoint != nullptr && std::strcmp(endpoint, "SIP") != 0) return nullptr;
    const char *mode = getsyscfg("SIP_CID_FW_MODE");
    if (mode != nullptr && std::strcmp(mode, "1") != 0) return nullptr;
    const char *prefix = getsyscfg("CID_FW_PREFIX");
    if (prefix == nullptr || *prefix == '\0') return nullptr;
    char(&buffer)[CID_PREFIX_BUFFER_SIZE] = channel_globals().cid_prefix;
    std::snprintf(buffer, sizeof buffer, "%s", prefix);
    return buffer;
}

void send_call_party_id(FxoChannel *channel) {
    if (channel->caller_id == nullptr) {
        channel->gsm_ringing = 0;
        return;
    }
    // A longer text is cut to 127 characters.
    char message[CHANNEL_TEXT_SIZE];
    if (const char *prefix = sip_cid_fw_prefix())
        std::snprintf(message, sizeof message, "RPID %s%s", prefix, channel->caller_id);
    else
        std::snprintf(message, sizeof message, "RPID %s", channel->caller_id);
    // The number is dropped even when forwarding is off. A second call in the same GSM call then
    // takes the null branch above and sends nothing.
    std::free(channel->caller_id);
    channel->caller_id = nullptr;
    if (cid_fw() == 1) send_to_agent(channel, message);
    channel->gsm_ringing = 0;
}

int fxo_mode_predefined_dial(FxoChannel *channel) {
    const char *configured = get_syscfg("L%d_FW_NUM_TO_VOIP", channel->line + 1);
    if (configured == nullptr || *configured == '\0') return 0;
    const std::string number = configured;  // the store's text does not outlive the sends
    channel->hook_state = HOOK_STATE_FIXED_FORWARD;
    send_to_agent(channel, "hd");
    send_call_party_id(channel);
    send_to_agent(channel, number.c_str());
    note_voip_number_dialled(channel, number.c_str());
    channel->fixed_forward = 1;
    tell_group_client(channel);
    return 1;
}
