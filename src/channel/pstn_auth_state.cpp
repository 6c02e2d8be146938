// "PSTN AUTH STATE": the GSM call is answered and the caller enters the password, ended by
// the pound key.  The agent's dial tone after "hd" starts the prompt: 1.5 s later the tone
// stops, "/usr/au/passwd" plays 1.5 s after that, and the caller has 15 s per key.
//
// A wrong password, and a part of one followed by 15 s without a key, is a failed attempt:
// "/usr/au/wrong_pw" and the end of the call 2 s later (a key within those 2 s gives the
// caller 15 s more, the new keys appended to the wrong entry).
#include <cstring>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/call_steps.h"
#include "channel/fxo_channel.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/line_helpers.h"
#include "media/audio_dev.h"
#include "platform/log.h"

namespace {

constexpr const char *PASSWORD_PROMPT = "/usr/au/passwd";
constexpr const char *PASSWORD_RIGHT_PROMPT = "/usr/au/enter";
constexpr const char *PASSWORD_WRONG_PROMPT = "/usr/au/wrong_pw";

void stay_for_keys(FxoChannel *channel) {
    ata_load_state(channel, PSTN_AUTH_STATE_NAME, pstn_auth_state, PSTN_AUTH_TIMEOUT_S, KEEP_DIGITS,
                   nullptr);
}

void stop_sounds(FxoChannel *channel) {
    gen_tone(&channel->audio, TONE_STOP);
    dsp_stop_music(&channel->audio);
}

// The wrong-password prompt; 2 s later "AuthFail" ends the call.
void failed_attempt(FxoChannel *channel) {
    ivr(&channel->audio, PASSWORD_WRONG_PROMPT, 0, PASSWORD_RESULT_DELAY_MS);
    ata_load_state(channel, PSTN_AUTH_STATE_NAME, pstn_auth_state, PSTN_AUTH_FAIL_TIMEOUT_S,
                   KEEP_DIGITS, "AuthFail");
}

// The right password: the fixed forward when one is configured, else the caller dials.
void password_accepted(FxoChannel *channel) {
    ivr(&channel->audio, PASSWORD_RIGHT_PROMPT, 0, PASSWORD_RESULT_DELAY_MS);
    if (fxo_mode_predefined_dial(channel) == 1) {
        ata_load_state(channel, FXO_WAITING_ANSWER_STATE_NAME, auth_forward_waiting_state,
                       NO_TIMEOUT, CLEAR_DIGITS, nullptr);
        return;
    }
    ata_load_state(channel, FXO_DIAL_STATE_NAME, fxo_dial_state, DIAL_AFTER_PASSWORD_TIMEOUT_S,
                   CLEAR_DIGITS, nullptr);
}

}  // namespace

const EventBinding<FxoChannel> pstn_auth_state[] = {
    {"OnTimedOut", pstn_auth_timeout},
    {"DTMFKeyPress", dtmf_key_press_in_pstn_auth},
    {"StarKeyPress", dtmf_key_press_in_pstn_auth},
    {"PoundKeyPress", pound_key_press_in_pstn_auth},
    {"IPPINFO_BZ_TONE", voip_busy},
    {"IPPINFO_DL_TONE", pstn_auth_delay},
    {"IPPINFO_IDLE", fxo_drop_call},
    {"GSMDropCall", fxo_drop_call},
    {"PSTNAuth", pstn_auth_prompt},
    {"AuthFail", fxo_drop_call},
    {nullptr, nullptr},
};

int pstn_auth_delay(FxoChannel *channel, const char *, const char *) {
    ata_load_state(channel, PSTN_AUTH_STATE_NAME, pstn_auth_state, PSTN_AUTH_PROMPT_TIMEOUT,
                   KEEP_DIGITS, "PSTNAuth");
    return 0;
}

int pstn_auth_prompt(FxoChannel *channel, const char *, const char *) {
    gen_tone(&channel->audio, TONE_STOP);
    ivr(&channel->audio, PASSWORD_PROMPT, 0, PROMPT_DELAY_MS);
    stay_for_keys(channel);
    return 0;
}

// The password's keys are never written to the log.
int dtmf_key_press_in_pstn_auth(FxoChannel *channel, const char *, const char *argument) {
    const bool has_password = pstn_auth_passwd() != nullptr;
    stop_sounds(channel);
    if (!has_password) return 0;
    ATA_LOG(4, "key=*");
    append_key(channel, argument);
    stay_for_keys(channel);
    return 0;
}

int pound_key_press_in_pstn_auth(FxoChannel *channel, const char *, const char *) {
    const char *password = pstn_auth_passwd();
    stop_sounds(channel);
    if (password == nullptr) return 0;
    ATA_LOG(4, "key=#");
    if (std::strcmp(channel->sm.digits, password) == 0)
        password_accepted(channel);
    else
        failed_attempt(channel);
    return 0;
}

int pstn_auth_timeout(FxoChannel *channel, const char *, const char *) {
    stop_sounds(channel);
    if (channel->sm.digits[0] != '\0') {
        failed_attempt(channel);
        return 0;
    }
    send_to_agent(channel, "hu");
    end_both_sides(channel, "GSMOutCall");
    return 0;
}
