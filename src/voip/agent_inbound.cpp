// The agent's texts that carry a key, a number to dial, an SMS or a display text.
#include "voip/agent_inbound.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channel/fxo_record.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/dial_rewrite.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/chars.h"
#include "platform/log.h"
#include "voip/agent_link.h"
#include "voip/voip_state.h"

namespace {

// The key event of a key character from the agent, or null for a character that is no key.
const char *agent_key_event(char key) {
    if (key == '*') return "StarKeyPress";
    if (key == '#') return "PoundKeyPress";
    if (char_is_digit(key)) return "DTMFKeyPress";
    return nullptr;
}

// The key goes to the GSM call as a tone.
void relay_key_to_gsm(char key) {
    if (!gsm_key_tone_ok(key)) {
        ATA_LOG(4, "key 0x%02x is no key tone: not relayed", static_cast<unsigned char>(key));
        return;
    }
    char command[16];
    std::snprintf(command, sizeof command, "AT+VTS=%c", key);
    gsm_push_cmd_kind(AtKind::KEY_TONE, command, -1);
}

}  // namespace

void handle_agent_dtmf(FxoChannel *channel, const char *text) {
    if (std::strlen(text) <= AGENT_DTMF_KEY_INDEX) return;
    const char key = text[AGENT_DTMF_KEY_INDEX];
    if (channel->voip_auth == 0 && channel->dial_tone_count == 0) {
        // A key that comes after the call ended (the agent's last keys cross the hang-up) has
        // no call to go to: a module given a tone without a call answers it with an error.
        const char *state = channel->sm.state_name;
        if (state != nullptr && std::strcmp(state, FXO_IDLE_STATE_NAME) == 0) {
            ATA_LOG(4, "channel %d: no call for the key: not relayed", channel->line);
            return;
        }
        relay_key_to_gsm(key);
        return;
    }
    // A password or a number is being collected from the VoIP caller: the agent's key counts,
    // and the DSP no longer looks for keys in the VoIP side's audio.
    if (channel->voip_auth != 0) channel->ignore_dsp_keys = 1;
    dtmf_decode_detect(channel->audio.ctl_fd, 0);
    const char *event = agent_key_event(key);
    if (event == nullptr) return;
    const char argument[2] = {key, '\0'};
    ata_emit_event(channel, event, argument);
}

char *get_pdial_num(FxoChannel *channel, char *number, size_t size) {
    clear_dial_match_fields(*channel);
    char *start = number;
    while (char_is_space(*start)) ++start;
    char plan[DIAL_PLAN_SIZE];
    get_pstn_dial_plan(channel->line, plan);
    dial_plan_matching(start, size - static_cast<size_t>(start - number), plan,
                       channel->dial_matched_rule);
    clear_dial_match_fields(*channel);
    return start;
}

void handle_agent_pdial(FxoChannel *channel, const char *text) {
    // Every "PDIAL" replaces the number before it, also one that brings no number.
    std::free(channel->pending_dial);
    channel->pending_dial = nullptr;
    if (std::strlen(text) <= AGENT_PDIAL_NUMBER_INDEX) return;
    char number[DIAL_WORK_SIZE];
    std::snprintf(number, sizeof number, "%s", text + AGENT_PDIAL_NUMBER_INDEX);
    const char *dialled = get_pdial_num(channel, number, sizeof number);
    if (*dialled == '\0') return;
    channel->pending_dial = strdup(dialled);
    if (channel->pending_dial == nullptr) ATA_LOG(1, "SYS ERROR: %m");
}

void handle_agent_msg(FxoChannel *, const char *text) {
    if (std::strlen(text) <= AGENT_MSG_TEXT_INDEX) return;
    const VoipPeers &peers = voip_peers();
    if (peers.agent_msg_to_sms != nullptr) peers.agent_msg_to_sms(text + AGENT_MSG_TEXT_INDEX);
}

void handle_agent_display(FxoChannel *channel, const char *text) {
    if (std::strlen(text) < AGENT_DISPLAY_TEXT_INDEX) return;
    const char *shown = text + AGENT_DISPLAY_TEXT_INDEX;
    if (std::strncmp(shown, AGENT_VACANT_NUMBER, std::strlen(AGENT_VACANT_NUMBER)) == 0)
        channel->vacant_number = 1;
}
