// A VoIP call offered to the line in "FXO IDLE STATE": "IPPINFO_RG", or a group forward
// ("GateWayFW") that brings the GSM number to dial.
#include <cstdio>
#include <cstring>

#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "channel/voip_to_gsm_states.h"
#include "gsm/gsm.h"
#include "platform/chars.h"
#include "platform/log.h"

int voip_ringing(FxoChannel *channel, const char *event, const char *argument) {
    // The module carries one call at a time: another line's call keeps it.
    if (gsm_set_call_channel(channel) != 0) {
        ATA_LOG(4, "channel %d: the GSM module carries another line's call", channel->line);
        return refuse_voip_call(channel, event, argument);
    }
    if (gsm_login_state() > 0) {
        gsm_push_cmd("AT+CPAS", -1);
        ata_load_state(channel, PREPARE_OUTGOING_CALL_STATE_NAME, prepare_outgoing_call_state,
                       PREPARE_OUTGOING_TIMEOUT_S, CLEAR_DIGITS, nullptr);
        return 0;
    }
    send_to_agent(channel, "hu");
    emit_event_to_gsm("GSMOutCall", nullptr);
    enter_idle_state(channel);
    return 0;
}

// White space before the number is skipped.
int group_forward(FxoChannel *channel, const char *event, const char *argument) {
    std::memset(channel->forward_number, 0, sizeof channel->forward_number);
    const char *number = argument != nullptr ? argument : "";
    while (char_is_space(*number)) ++number;
    std::snprintf(channel->forward_number, sizeof channel->forward_number, "%s", number);
    return voip_ringing(channel, event, argument);
}
