// Choosing the GSM number for an admitted VoIP caller, and dialling it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/voip_to_gsm_states.h"
#include "dialplan/dial_rewrite.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"

namespace {

bool has_text(const char *value) {
    return value != nullptr && *value != '\0';
}

// The agent's "PDIAL" number, taken from the channel.
int dial_pending(FxoChannel *channel) {
    const std::string number = channel->pending_dial;
    std::free(channel->pending_dial);
    channel->pending_dial = nullptr;
    return dial_on_gsm(channel, number.c_str());
}

// The group forward's number, after the line's PSTN plan.
int dial_group_forward(FxoChannel *channel) {
    clear_dial_match_fields(*channel);
    char plan[DIGIT_MAP_SIZE];
    build_rewrite_plan(channel->line, 0, plan);
    dial_plan_matching(channel->forward_number, sizeof channel->forward_number, plan,
                       channel->dial_matched_rule);
    clear_dial_match_fields(*channel);
    char number[sizeof channel->forward_number];
    std::memcpy(number, channel->forward_number, sizeof number);
    std::memset(channel->forward_number, 0, sizeof channel->forward_number);
    return dial_on_gsm(channel, number);
}

// The line's one-shot number (used once: its key is emptied), else its configured number.
// False when the line has neither.
bool dial_configured(FxoChannel *channel) {
    const int key_line = channel->line + 1;
    std::string number;
    if (const char *one_shot = get_syscfg("L%d_T_FW_NUM_TO_PSTN", key_line); has_text(one_shot)) {
        number = one_shot;
        char key[32];
        std::snprintf(key, sizeof key, "L%d_T_FW_NUM_TO_PSTN", key_line);
        setsyscfg(key, "");
    } else if (const char *configured = get_syscfg("L%d_FW_NUM_TO_PSTN", key_line);
               has_text(configured)) {
        number = configured;
    } else {
        return false;
    }
    dial_on_gsm(channel, number.c_str());
    return true;
}

// No number: the VoIP caller hears a dial tone and dials one (nothing of an earlier number
// counts).
void start_user_dialing(FxoChannel *channel, int answered) {
    clear_dial_match_fields(*channel);
    gen_tone(&channel->audio, TONE_STOP);
    gen_tone(&channel->audio, TONE_VOIP_DIAL);
    channel->dial_tone_count = 1;
    dtmf_decode_detect(channel->audio.ctl_fd, 1);
    ata_load_state(channel, FXO_USER_DIALING_STATE_NAME,
                   answered != 0 ? voip_user_dialing2_state : voip_user_dialing_state,
                   DIAL_TONE_REPEAT_S, CLEAR_DIGITS, "DIAL_TONE");
}

}  // namespace

int have_183() {
    const char *endpoint = getsyscfg("ENDPOINT_TYPE");
    if (endpoint == nullptr || std::strcmp(endpoint, "SIP") != 0) return 0;
    const char *sip_183 = getsyscfg("SIP_183");
    return sip_183 == nullptr || std::strcmp(sip_183, "1") != 0 ? 1 : 0;
}

void place_gsm_call(FxoChannel *channel) {
    const int answer_now = have_183();
    fxo_hook_up(channel, answer_now);
    channel->gsm_ringing = 0;
    if (channel->pending_dial != nullptr) {
        dial_pending(channel);
        return;
    }
    if (channel->forward_number[0] != '\0') {
        dial_group_forward(channel);
        return;
    }
    if (dial_configured(channel)) return;
    start_user_dialing(channel, answer_now);
}
