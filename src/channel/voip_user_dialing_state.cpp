// "FXO USER DIALING STATE": the VoIP caller hears a dial tone and dials the GSM number.  Each
// key is matched against the line's PSTN plan; a complete number is dialled at once, and so
// is what was collected at the pound key or 5 s after the last key.  The dial tone repeats
// every 2 s without a key; after 15 of them the call ends.
//
// voip_user_dialing_state serves a VoIP call not answered yet (the VoIP side's answer
// connects it), voip_user_dialing2_state one answered already.
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/voip_to_gsm_states.h"
#include "dialplan/dial_rule_match.h"
#include "media/audio_dev.h"
#include "platform/log.h"

const EventBinding<FxoChannel> voip_user_dialing_state[] = {
    {"DTMFKeyPress", dtmf_key_press_in_user_dialing},
    {"StarKeyPress", dtmf_key_press_in_user_dialing},
    {"PoundKeyPress", gsm_call_out},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"AutoDialOut", gsm_call_out},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"IPPINFO_CNT", voip_answered},
    {"GSMInCalling", gsm_answered},
    {"DIAL_TONE", repeat_dial_tone},
    {nullptr, nullptr},
};

const EventBinding<FxoChannel> voip_user_dialing2_state[] = {
    {"DTMFKeyPress", dtmf_key_press_in_user_dialing2},
    {"StarKeyPress", dtmf_key_press_in_user_dialing2},
    {"PoundKeyPress", gsm_call_out},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"AutoDialOut", gsm_call_out},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"GSMInCalling", gsm_answered},
    {"DIAL_TONE", repeat_dial_tone},
    {nullptr, nullptr},
};

namespace {

// The user dialing table the channel is in.
const EventBinding<FxoChannel> *current_table(const FxoChannel *channel) {
    return channel->sm.state_table == voip_user_dialing2_state ? voip_user_dialing2_state
                                                               : voip_user_dialing_state;
}

// The collected digits go to the GSM module as they are.
void dial_collected(FxoChannel *channel) {
    ATA_LOG(4, "GSM dial out: %s", channel->sm.digits);
    dial_on_gsm(channel, channel->sm.digits);
}

int key_in_user_dialing(FxoChannel *channel, const char *argument,
                        const EventBinding<FxoChannel> *table) {
    gen_tone(&channel->audio, TONE_STOP);
    append_key(channel, argument);
    if (match_dial_rule(*channel, channel->line, channel->sm.digits, 0) == 0) {
        ata_load_state(channel, FXO_USER_DIALING_STATE_NAME, table, USER_DIALING_INTER_DIGIT_S,
                       KEEP_DIGITS, "AutoDialOut");
        return 0;
    }
    dtmf_decode_detect(channel->audio.ctl_fd, 0);
    channel->dial_tone_count = 0;
    dial_collected(channel);
    return 0;
}

}  // namespace

int repeat_dial_tone(FxoChannel *channel, const char *event, const char *argument) {
    gen_tone(&channel->audio, TONE_VOIP_DIAL);
    if (++channel->dial_tone_count > DIAL_TONE_REPEATS_MAX)
        return fxo_drop_call(channel, event, argument);
    ata_load_state(channel, FXO_USER_DIALING_STATE_NAME, current_table(channel), DIAL_TONE_REPEAT_S,
                   CLEAR_DIGITS, "DIAL_TONE");
    return 0;
}

int dtmf_key_press_in_user_dialing(FxoChannel *channel, const char *, const char *argument) {
    return key_in_user_dialing(channel, argument, voip_user_dialing_state);
}

int dtmf_key_press_in_user_dialing2(FxoChannel *channel, const char *, const char *argument) {
    return key_in_user_dialing(channel, argument, voip_user_dialing2_state);
}

int gsm_call_out(FxoChannel *channel, const char *event, const char *argument) {
    if (channel->sm.digits[0] == '\0') return fxo_drop_call(channel, event, argument);
    dtmf_decode_detect(channel->audio.ctl_fd, 0);
    gen_tone(&channel->audio, TONE_STOP);
    channel->dial_tone_count = 0;
    dial_collected(channel);
    return 0;
}
