// "FXO CALLING STATE": both sides set up or being set up; talking.  Keys of the GSM party
// go to the agent one by one (unless they travel in the audio); the VoIP party's keys reach
// the GSM module through the agent link as "AT+VTS" commands.
#include <cstdio>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "gsm/gsm.h"
#include "media/inband_dtmf.h"
#include "platform/log.h"

const EventBinding<FxoChannel> fxo_calling_state[] = {
    {"DTMFKeyPress", dtmf_key_press_in_calling},
    {"StarKeyPress", dtmf_key_press_in_calling},
    {"PoundKeyPress", dtmf_key_press_in_calling},
    // Armed only after a dial ended with the pound key.
    {"OnTimedOut", fxo_drop_call},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"IPPINFO_SS", voip_stop_sounds},
    {"IPPINFO_WT_TONE", voip_ringback},
    {"GSMDropCall", fxo_drop_call},
    {"IPPINFO_CNT", voip_answered},
    {"IPPINFO_MUSIC", voip_music},
    {"GSMInCalling", gsm_answered},
    {nullptr, nullptr},
};

void enter_calling_state(FxoChannel *channel, int32_t timeout) {
    ata_load_state(channel, FXO_CALLING_STATE_NAME, fxo_calling_state, timeout, CLEAR_DIGITS,
                   nullptr);
}

int voip_answered(FxoChannel *channel, const char *, const char *) {
    fxo_hook_up(channel, 1);
    emit_event_to_gsm("GSMAnswer", nullptr);
    enter_calling_state(channel, NO_TIMEOUT);
    return 0;
}

int gsm_answered(FxoChannel *channel, const char *, const char *) {
    send_to_agent(channel, "hd");
    enter_calling_state(channel, NO_TIMEOUT);
    return 0;
}

int dtmf_key_press_in_calling(FxoChannel *channel, const char *, const char *argument) {
    if (inband_dtmf() == 1 || argument == nullptr || argument[0] == '\0') return 0;
    const char key[2] = {argument[0], '\0'};
    ATA_LOG(4, "Key=%c", key[0]);
    send_to_agent(channel, key);
    return 0;
}
