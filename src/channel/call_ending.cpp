// The ways a call ends: a hang-up on either side, a busy VoIP side, a failed fixed forward
// (its announcement: forward_announcement_state.cpp).
#include <cstdlib>
#include <cstring>

#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/line_helpers.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_number.h"
#include "platform/log.h"

void end_both_sides(FxoChannel *channel, const char *gsm_event) {
    fxo_hook_down(channel);
    emit_event_to_gsm(gsm_event, nullptr);
    enter_idle_state(channel);
}

// May be called again on a channel already reset: pending_dial is owned by the channel and set to
// null once freed. The collected digits are left alone here; they go when a state is loaded with
// CLEAR_DIGITS.
void reset_call_state(FxoChannel *channel) {
    channel->voip_auth = 0;
    channel->ignore_dsp_keys = 0;
    channel->dial_tone_count = 0;
    channel->vacant_number = 0;
    dtmf_decode_detect(channel->audio.ctl_fd, 0);
    dsp_stop_music(&channel->audio);
    std::free(channel->pending_dial);
    channel->pending_dial = nullptr;
    std::memset(channel->forward_number, 0, sizeof channel->forward_number);
    std::memset(channel->voip_caller_id, 0, sizeof channel->voip_caller_id);
}

void enter_idle_state(FxoChannel *channel) {
    reset_call_state(channel);
    // Whatever state the module is in, a call of this line that ends lets go of it.
    release_gsm_module(channel);
    ata_load_state(channel, FXO_IDLE_STATE_NAME, fxo_idle_state, NO_TIMEOUT, CLEAR_DIGITS, nullptr);
}

namespace {

// Sounds off, both sides on hook, the module told with `gsm_event`, back to idle.
void drop_call(FxoChannel *channel, const char *gsm_event) {
    ATA_LOG(4, "state=%s", channel->sm.state_name);
    std::memset(channel->forward_number, 0, sizeof channel->forward_number);
    channel->dial_tone_count = 0;
    gen_tone(&channel->audio, TONE_STOP);
    dsp_stop_music(&channel->audio);
    end_both_sides(channel, gsm_event);
}

}  // namespace

int fxo_drop_call(FxoChannel *channel, const char *, const char *) {
    drop_call(channel, "GSMOutCall");
    return 0;
}

int voip_idle_before_answer(FxoChannel *channel, const char *, const char *) {
    drop_call(channel, "GSMReject");
    return 0;
}

int voip_busy(FxoChannel *channel, const char *event, const char *argument) {
    gen_tone(&channel->audio, TONE_STOP);
    // A fixed forward must not be ended here, because PSTN_FW_FAIL may keep the GSM caller on the
    // line for a prompt or another try.
    if (channel->fixed_forward != 0) return fixed_forward_busy(channel, event, argument);
    end_both_sides(channel, "GSMOutCall");
    return 0;
}

int voip_busy_before_answer(FxoChannel *channel, const char *event, const char *argument) {
    gen_tone(&channel->audio, TONE_STOP);
    if (channel->fixed_forward != 0) return fixed_forward_busy(channel, event, argument);
    end_both_sides(channel, "GSMReject");
    return 0;
}

int fixed_forward_busy(FxoChannel *channel, const char *, const char *) {
    send_to_agent(channel, "hu");
    // The setting is read at each busy answer, so a change applies to the next one. Without it the
    // call is rejected. A value such as 3 matches no case: the agent has its "hu", but the channel
    // stays in its present state.
    switch (config_number("PSTN_FW_FAIL", 10, INT32_MIN, INT32_MAX, FORWARD_FAIL_REJECT)) {
        case FORWARD_FAIL_REJECT:
            end_both_sides(channel, "GSMReject");
            break;
        case FORWARD_FAIL_ANNOUNCE:
            announce_forward_failure(channel);
            break;
        case FORWARD_FAIL_DIAL_AGAIN:
            dial_again_after_forward_failure(channel);
            break;
        default:
            break;
    }
    return 0;
}
