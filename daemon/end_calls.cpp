/*
 * Walks through all line slots, lets has_call pick the channels to end, and has the module hang up
 * once after the last of them.
 */
#include "daemon/end_calls.h"

#include <cstring>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "daemon/startup.h"
#include "gsm/gsm.h"
#include "platform/log.h"

namespace {

bool has_call(const FxoChannel *channel) {
    const char *state = channel->sm.state_name;
    const bool idle = state != nullptr && std::strcmp(state, FXO_IDLE_STATE_NAME) == 0;
    // The flags catch a call whose line is still idle, such as a GSM caller ringing. A channel
    // without a state name counts as busy.
    return !idle || channel->hook_state != 0 || channel->voip_offhook != 0 ||
           channel->gsm_ringing != 0;
}

}  // namespace

int ata_end_calls() {
    int ended = 0;
    for (int line = 0; line < ATA_MAX_LINES; ++line) {
        LineChannel *registered = get_channel_by_id(line);
        if (registered == nullptr) continue;
        FxoChannel *channel = fxo_of(registered);
        if (!has_call(channel)) continue;
        ATA_LOG(3, "CHECK POINT: line %d: call ended, the daemon stops", line);
        end_both_sides(channel, "GSMOutCall");
        ++ended;
    }
    // Called even when no channel had a call, with false then.
    gsm_hang_up_for_exit(ended > 0);
    return ended;
}
