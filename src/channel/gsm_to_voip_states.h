// The states of a call that arrives over GSM.
//
// "GSMIncoming" in "FXO IDLE STATE" admits the caller (gsm_incoming_call); the call then goes
// one of three ways:
//   - a fixed forward to the line's configured VoIP number: the GSM caller keeps ringing in
//     "FXO WAITING ANSWER STATE" until the VoIP side answers;
//   - a password check: the GSM call is answered and the caller enters the password, ended by
//     the pound key, in "PSTN AUTH STATE";
//   - dialling: the GSM call is answered and the caller dials a VoIP number with keys in
//     "FXO DIAL STATE", matched against the line's VoIP plan key by key.
// A complete number goes to the agent and the call continues in "FXO CALLING STATE"; a star
// command is performed instead and the channel waits in "STAR CMD STATE" for the end.
#pragma once

#include "channel/fxo_record.h"
#include "core/state_machine.h"

constexpr const char *FXO_WAITING_ANSWER_STATE_NAME = "FXO WAITING ANSWER STATE";
constexpr const char *FXO_DIAL_STATE_NAME = "FXO DIAL STATE";
constexpr const char *STAR_CMD_STATE_NAME = "STAR CMD STATE";

extern const EventBinding<FxoChannel> fxo_waiting_answer_state[];
extern const EventBinding<FxoChannel> auth_forward_waiting_state[];
extern const EventBinding<FxoChannel> pstn_auth_state[];
extern const EventBinding<FxoChannel> fxo_dial_state[];
extern const EventBinding<FxoChannel> fxo_dial2_state[];
extern const EventBinding<FxoChannel> star_cmd_state[];

// Timeouts (state_machine.h encoding) and prompt delays.
constexpr int32_t WAITING_ANSWER_TIMEOUT_S = 6;
constexpr int32_t PSTN_AUTH_TIMEOUT_S = 15;
constexpr int32_t PSTN_AUTH_FAIL_TIMEOUT_S = 2;
constexpr int32_t PSTN_AUTH_PROMPT_TIMEOUT = STATE_TIMEOUT_MS_FLAG | 1500;
constexpr int32_t NOT_LOGGED_IN_PROMPT_TIMEOUT = STATE_TIMEOUT_MS_FLAG | 1500;
constexpr int32_t USER_DIAL_TIMEOUT_S = 30;
constexpr int32_t DIAL_AFTER_PASSWORD_TIMEOUT_S = 15;
constexpr int32_t DIAL_AGAIN_TIMEOUT_S = 15;
constexpr int32_t INTER_DIGIT_TIMEOUT_S = 5;
constexpr int32_t POUND_ANSWER_TIMEOUT_S = 60;
constexpr int PROMPT_DELAY_MS = 1500;
constexpr int PASSWORD_RESULT_DELAY_MS = 500;

// The handler of "GSMIncoming" in "FXO IDLE STATE": the admission of a GSM caller.
int gsm_incoming_call(FxoChannel *channel, const char *event, const char *argument);

// Steps of the admission.  answer_gsm_call takes the line off hook ("hd" to the agent) and
// answers the GSM call; the others also enter the state that follows.
void answer_gsm_call(FxoChannel *channel);
void answer_for_pstn_auth(FxoChannel *channel);
void refuse_gsm_call(FxoChannel *channel);
void answer_for_user_dial(FxoChannel *channel);

// "FXO WAITING ANSWER STATE"
int gsm_still_ringing(FxoChannel *channel, const char *event, const char *argument);
// The called party's answer to a fixed forward started after the right password: the GSM call
// was answered for the password, so only the line goes off hook and the call is connected.
int forward_answered_after_auth(FxoChannel *channel, const char *event, const char *argument);

// "PSTN AUTH STATE"
int pstn_auth_delay(FxoChannel *channel, const char *event, const char *argument);
int pstn_auth_prompt(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press_in_pstn_auth(FxoChannel *channel, const char *event, const char *argument);
int pound_key_press_in_pstn_auth(FxoChannel *channel, const char *event, const char *argument);
int pstn_auth_timeout(FxoChannel *channel, const char *event, const char *argument);

// "FXO DIAL STATE"
int play_login_fail(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press(FxoChannel *channel, const char *event, const char *argument);
int dial_star_key(FxoChannel *channel, const char *event, const char *argument);
int dial_pound_key(FxoChannel *channel, const char *event, const char *argument);
int dial_timeout(FxoChannel *channel, const char *event, const char *argument);

// After a busy answer to a fixed forward (PSTN_FW_FAIL 2): the GSM call is answered and the
// caller may dial another VoIP number, in fxo_dial2_state.
void dial_again_after_forward_failure(FxoChannel *channel);

// The SMS dial's wait for the answer of the number it sent: "FXO WAITING ANSWER STATE" with
// `timeout_s` seconds, digits cleared.
void fxo_wait_answer(LineChannel *channel, int timeout_s);
