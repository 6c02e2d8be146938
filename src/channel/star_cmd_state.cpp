// "STAR CMD STATE": a star command was performed (the gateway's address is being read out);
// the channel waits for the end of the call.
#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"

const EventBinding<FxoChannel> star_cmd_state[] = {
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"GSMDropCall", fxo_drop_call},
    {nullptr, nullptr},
};
