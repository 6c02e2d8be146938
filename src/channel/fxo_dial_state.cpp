// "FXO DIAL STATE": the GSM call is answered and the caller dials a VoIP number.  Each digit
// is matched against the line's VoIP plan; a complete number goes to the agent at once, and
// so does what was collected at the pound key or 5 s after the last key.
//
// fxo_dial2_state, under the same name, follows a busy answer to a fixed forward
// (PSTN_FW_FAIL 2): it takes the keys the same way but ignores the hang-up reports of the
// failed forward's VoIP call; its key handlers continue in fxo_dial_state.
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "dialplan/dial_rule_match.h"
#include "media/audio_dev.h"
#include "platform/log.h"

namespace {

constexpr const char *LOGIN_FAIL_PROMPT = "/usr/au/login_fail";

void stop_sounds(FxoChannel *channel) {
    gen_tone(&channel->audio, TONE_OFF);
    dsp_stop_music(&channel->audio);
}

void wait_for_next_key(FxoChannel *channel) {
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial_state, INTER_DIGIT_TIMEOUT_S, KEEP_DIGITS,
                   nullptr);
}

// Where the call goes once the digits were dialled out (fxo_dial_out's `result`): a number
// sent waits for the VoIP side in "FXO CALLING STATE" (`timeout`), a star command performed
// waits for the end in "STAR CMD STATE", and a number the agent could not be sent ends the
// call.
void after_dial_out(FxoChannel *channel, int result, int32_t timeout) {
    if (result > 0) {
        enter_calling_state(channel, timeout);
    } else if (result == 0) {
        ata_load_state(channel, STAR_CMD_STATE_NAME, star_cmd_state, NO_TIMEOUT, CLEAR_DIGITS,
                       nullptr);
    } else {
        ATA_LOG(4, "channel %d: the number could not be sent, call ended", channel->line);
        fxo_drop_call(channel, nullptr, nullptr);
    }
}

int dial_collected(FxoChannel *channel) {
    return fxo_dial_out(channel, channel->sm.digits, sizeof channel->sm.digits);
}

}  // namespace

const EventBinding<FxoChannel> fxo_dial_state[] = {
    {"OnTimedOut", dial_timeout},
    {"DTMFKeyPress", dtmf_key_press},
    {"StarKeyPress", dial_star_key},
    {"PoundKeyPress", dial_pound_key},
    {"IPPINFO_DL_TONE", voip_dial_tone},
    {"IPPINFO_WT_TONE", voip_ringback},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"IPPINFO_SS", voip_stop_sounds},
    {"GSMDropCall", fxo_drop_call},
    {"GSMIdle", fxo_drop_call},
    {"NOTLoginIVR", play_login_fail},
    {nullptr, nullptr},
};

const EventBinding<FxoChannel> fxo_dial2_state[] = {
    {"OnTimedOut", dial_timeout},        {"DTMFKeyPress", dtmf_key_press},
    {"StarKeyPress", dial_star_key},     {"PoundKeyPress", dial_pound_key},
    {"IPPINFO_DL_TONE", voip_dial_tone}, {"IPPINFO_WT_TONE", voip_ringback},
    {"IPPINFO_BZ_TONE", voip_busy},      {"IPPINFO_SS", voip_stop_sounds},
    {"GSMDropCall", fxo_drop_call},      {nullptr, nullptr},
};

void dial_again_after_forward_failure(FxoChannel *channel) {
    answer_gsm_call(channel);
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial2_state, DIAL_AGAIN_TIMEOUT_S,
                   CLEAR_DIGITS, nullptr);
}

int play_login_fail(FxoChannel *channel, const char *, const char *) {
    ivr(&channel->audio, LOGIN_FAIL_PROMPT, 0, PROMPT_DELAY_MS);
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial_state, USER_DIAL_TIMEOUT_S, CLEAR_DIGITS,
                   nullptr);
    return 0;
}

int dtmf_key_press(FxoChannel *channel, const char *, const char *argument) {
    ATA_LOG(4, "key=%c", argument != nullptr && argument[0] != '\0' ? argument[0] : '?');
    stop_sounds(channel);
    append_key(channel, argument);
    if (match_dial_rule(*channel, channel->line, channel->sm.digits, 1) == 0) {
        wait_for_next_key(channel);
        return 0;
    }
    ATA_LOG(4, "dial out: %s", channel->sm.digits);
    after_dial_out(channel, dial_collected(channel), NO_TIMEOUT);
    return 0;
}

int dial_star_key(FxoChannel *channel, const char *, const char *) {
    stop_sounds(channel);
    append_key(channel, "*");
    wait_for_next_key(channel);
    return 0;
}

int dial_pound_key(FxoChannel *channel, const char *, const char *) {
    stop_sounds(channel);
    append_key(channel, "#");
    after_dial_out(channel, dial_collected(channel), POUND_ANSWER_TIMEOUT_S);
    return 0;
}

int dial_timeout(FxoChannel *channel, const char *, const char *) {
    if (channel->sm.digits[0] != '\0') {
        after_dial_out(channel, dial_collected(channel), NO_TIMEOUT);
        return 0;
    }
    gen_tone(&channel->audio, TONE_OFF);
    end_both_sides(channel, "GSMOutCall");
    return 0;
}
