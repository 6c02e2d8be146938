// "PREPARE OUTGOING CALL STATE": a VoIP call rings for the line and the GSM module was asked
// for its activity.  A free module lets the VoIP caller's admission decide; a busy one, an
// incoming GSM call, or no answer within 12 s refuses the VoIP call.
#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "channel/voip_to_gsm_states.h"

const EventBinding<FxoChannel> prepare_outgoing_call_state[] = {
    {"GSMIdle", gsm_ready_for_call},      {"GSMInUsed", refuse_voip_call},
    {"GSMIncoming", refuse_voip_call},    {"GSMInCalling", refuse_voip_call},
    {"OnTimedOut", refuse_voip_call},     {"IPPINFO_IDLE", fxo_drop_call},
    {"IPPINFO_CI", store_voip_caller_id}, {nullptr, nullptr},
};

int refuse_voip_call(FxoChannel *channel, const char *, const char *) {
    send_to_agent(channel, "hu");
    enter_idle_state(channel);
    return 0;
}

int gsm_ready_for_call(FxoChannel *channel, const char *event, const char *argument) {
    const bool has_password = voip_auth_passwd() != nullptr;
    if (disable_out() != 0) return refuse_voip_call(channel, event, argument);
    switch (admission_decision(fw2pstn_auth_mode(channel), voip_trust_list_cmp(channel) == 1,
                               has_password)) {
        case Admission::PASSWORD:
            start_voip_auth(channel);
            break;
        case Admission::REFUSE:
            refuse_voip_call(channel, event, argument);
            break;
        case Admission::ADMIT:
            place_gsm_call(channel);
            break;
    }
    return 0;
}
