// The admission of a GSM caller ("GSMIncoming" in "FXO IDLE STATE") and the ways the call is
// taken further.
#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/log.h"

namespace {

// The line is not registered with the VoIP server: the GSM call is answered without telling
// the agent, hears "/usr/au/login_fail" and may still dial (a star command works).
void answer_without_registration(FxoChannel *channel) {
    gen_tone(&channel->audio, TONE_STOP);
    emit_event_to_gsm("GSMAnswer", nullptr);
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial_state, NOT_LOGGED_IN_PROMPT_TIMEOUT,
                   CLEAR_DIGITS, "NOTLoginIVR");
}

// The fixed forward when one is configured (the caller keeps ringing), else the caller dials.
void take_call_further(FxoChannel *channel) {
    if (fxo_mode_predefined_dial(channel) == 1) {
        ata_load_state(channel, FXO_WAITING_ANSWER_STATE_NAME, fxo_waiting_answer_state,
                       WAITING_ANSWER_TIMEOUT_S, CLEAR_DIGITS, nullptr);
        return;
    }
    answer_for_user_dial(channel);
}

}  // namespace

void answer_gsm_call(FxoChannel *channel) {
    fxo_hook_up(channel, 1);
    emit_event_to_gsm("GSMAnswer", nullptr);
}

void answer_for_pstn_auth(FxoChannel *channel) {
    answer_gsm_call(channel);
    ata_load_state(channel, PSTN_AUTH_STATE_NAME, pstn_auth_state, PSTN_AUTH_TIMEOUT_S,
                   CLEAR_DIGITS, nullptr);
}

void refuse_gsm_call(FxoChannel *channel) {
    end_both_sides(channel, "GSMReject");
}

void answer_for_user_dial(FxoChannel *channel) {
    answer_gsm_call(channel);
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial_state, USER_DIAL_TIMEOUT_S, CLEAR_DIGITS,
                   nullptr);
}

// A caller the admission refuses is refused before anything else, also on a line that is not
// registered with the VoIP server.
int gsm_incoming_call(FxoChannel *channel, const char *, const char *) {
    const bool has_password = pstn_auth_passwd() != nullptr;
    ATA_LOG(4, "GSM incoming call");
    // The module's call events of this call come to this line.
    gsm_set_call_channel(channel);
    const Admission admission = admission_decision(fw2voip_auth_mode(channel),
                                                   pstn_trust_list_cmp(channel) == 1, has_password);
    if (admission == Admission::REFUSE) {
        refuse_gsm_call(channel);
        return 0;
    }
    // A new number may be dialled: nothing of an earlier one counts.
    clear_dial_match_fields(*channel);
    if (channel->login == 0) {
        answer_without_registration(channel);
        return 0;
    }
    if (admission == Admission::PASSWORD)
        answer_for_pstn_auth(channel);
    else
        take_call_further(channel);
    return 0;
}
