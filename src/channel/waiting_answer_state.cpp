// "FXO WAITING ANSWER STATE": a GSM call forwarded to the line's fixed VoIP number; the GSM
// caller keeps ringing until the VoIP side answers.  Each ringing report of the module re-arms
// the 6 s; without one the caller gave up.
//
// The same name serves the wait for the fixed forward started after the right password: the
// GSM call is answered then, so no ringing reports come and the called party's answer only
// connects the call.
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"

const EventBinding<FxoChannel> fxo_waiting_answer_state[] = {
    {"GSMIncoming", gsm_still_ringing},
    {"GSMIdle", fxo_drop_call},
    {"GSMDropCall", fxo_drop_call},
    {"OnTimedOut", fxo_drop_call},
    {"IPPINFO_BZ_TONE", voip_busy_before_answer},
    {"IPPINFO_IDLE", voip_idle_before_answer},
    {"IPPINFO_CNT", voip_answered},
    {nullptr, nullptr},
};

const EventBinding<FxoChannel> auth_forward_waiting_state[] = {
    {"IPPINFO_CNT", forward_answered_after_auth},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"IPPINFO_WT_TONE", voip_ringback},
    {"IPPINFO_SS", voip_stop_sounds},
    {"GSMDropCall", fxo_drop_call},
    {nullptr, nullptr},
};

int gsm_still_ringing(FxoChannel *channel, const char *, const char *) {
    ata_load_state(channel, FXO_WAITING_ANSWER_STATE_NAME, fxo_waiting_answer_state,
                   WAITING_ANSWER_TIMEOUT_S, CLEAR_DIGITS, nullptr);
    return 0;
}

int forward_answered_after_auth(FxoChannel *channel, const char *, const char *) {
    fxo_hook_up(channel, 0);
    enter_calling_state(channel, NO_TIMEOUT);
    return 0;
}

void fxo_wait_answer(LineChannel *channel, int timeout_s) {
    ata_load_state(fxo_of(channel), FXO_WAITING_ANSWER_STATE_NAME, fxo_waiting_answer_state,
                   timeout_s, CLEAR_DIGITS, nullptr);
}
