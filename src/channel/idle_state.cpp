// "FXO IDLE STATE": no call.  A call leaves it when the GSM module reports a ringing call or
// the agent offers one; the VoIP caller's number may come before the offer.
#include <cstring>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"

const EventBinding<FxoChannel> fxo_idle_state[] = {
    {"GSMIncoming", gsm_incoming_call},   {"IPPINFO_RG", voip_ringing},
    {"IPPINFO_CI", store_voip_caller_id}, {"GateWayFW", group_forward},
    {"GSMDropCall", fxo_drop_call},       {nullptr, nullptr},
};

int store_voip_caller_id(FxoChannel *channel, const char *, const char *argument) {
    std::memset(channel->voip_caller_id, 0, sizeof channel->voip_caller_id);
    // The argument is the text after "ci": "(", the number, ",", the name and ")".
    if (argument == nullptr || argument[0] == '\0') return 0;
    char name[CID_FIELD_SIZE];
    static_assert(sizeof channel->voip_caller_id == CID_FIELD_SIZE);
    parse_cid(argument + 1, channel->voip_caller_id, name);
    return 0;
}
