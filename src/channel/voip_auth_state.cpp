// "VOIP AUTH STATE": the VoIP call is answered, the password tone plays half a second later,
// and the VoIP caller enters the password, ended by the pound key.  The keys come from the
// DSP (tones in the VoIP side's audio, detected while the state lasts) or from the agent's
// digit messages; the first of those switches the DSP's detection off.  A wrong password, or
// 15 s without a key, ends the VoIP call.
#include <cstring>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/line_helpers.h"
#include "channel/voip_to_gsm_states.h"
#include "media/audio_dev.h"
#include "platform/log.h"

namespace {

void stay_for_keys(FxoChannel *channel, int clear_digits) {
    ata_load_state(channel, VOIP_AUTH_STATE_NAME, voip_auth_state, VOIP_AUTH_TIMEOUT_S,
                   clear_digits, nullptr);
}

// The password check is over: keys are taken as usual again.
void end_voip_auth(FxoChannel *channel) {
    dtmf_decode_detect(channel->audio.ctl_fd, 0);
    channel->voip_auth = 0;
    channel->ignore_dsp_keys = 0;
}

}  // namespace

const EventBinding<FxoChannel> voip_auth_state[] = {
    {"DTMFKeyPress", dtmf_key_press_in_voip_auth},
    {"StarKeyPress", dtmf_key_press_in_voip_auth},
    {"PoundKeyPress", pound_key_press_in_voip_auth},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"VoIPAuthToneStart", voip_auth_tone},
    {"OnTimedOut", voip_auth_timeout},
    {"GSMDropCall", fxo_drop_call},
    {nullptr, nullptr},
};

void start_voip_auth(FxoChannel *channel) {
    channel->voip_auth = 1;
    channel->ignore_dsp_keys = 0;
    send_to_agent(channel, "hd");
    ata_load_state(channel, VOIP_AUTH_STATE_NAME, voip_auth_state, VOIP_AUTH_TONE_DELAY,
                   CLEAR_DIGITS, "VoIPAuthToneStart");
}

int voip_auth_tone(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_STOP);
    gen_tone(&channel->audio, TONE_PASSWORD);
    dtmf_decode_detect(channel->audio.ctl_fd, 1);
    stay_for_keys(channel, CLEAR_DIGITS);
    return 0;
}

// Without a password configured (any more) the caller goes through.  The password's keys are
// never written to the log.
int dtmf_key_press_in_voip_auth(FxoChannel *channel, const char *, const char *argument) {
    const bool has_password = voip_auth_passwd() != nullptr;
    gen_tone(&channel->audio, TONE_STOP);
    if (!has_password) {
        end_voip_auth(channel);
        place_gsm_call(channel);
        return 0;
    }
    ATA_LOG(4, "key=*");
    append_key(channel, argument);
    stay_for_keys(channel, KEEP_DIGITS);
    return 0;
}

int pound_key_press_in_voip_auth(FxoChannel *channel, const char *event, const char *argument) {
    const char *password = voip_auth_passwd();
    gen_tone(&channel->audio, TONE_STOP);
    if (password != nullptr) ATA_LOG(4, "key=#");
    const bool right = password == nullptr || std::strcmp(channel->sm.digits, password) == 0;
    end_voip_auth(channel);
    if (right)
        place_gsm_call(channel);
    else
        refuse_voip_call(channel, event, argument);
    return 0;
}

int voip_auth_timeout(FxoChannel *channel, const char *event, const char *argument) {
    gen_tone(&channel->audio, TONE_STOP);
    end_voip_auth(channel);
    return refuse_voip_call(channel, event, argument);
}
