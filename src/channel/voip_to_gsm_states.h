// The states of a call that the VoIP agent offers to the line.
//
// "IPPINFO_RG" (or a group forward, "GateWayFW") in "FXO IDLE STATE" asks the GSM module for
// its activity and waits in "PREPARE OUTGOING CALL STATE"; a free module ("GSMIdle") admits the
// VoIP caller (gsm_ready_for_call): refused, asked for the password in "VOIP AUTH STATE", or
// let through to place_gsm_call.  The GSM number is the first there is of: the agent's
// "PDIAL" number, the group forward's number, the line's one-shot number, the line's
// configured number; without one the VoIP caller hears a dial tone and dials it with keys in
// "FXO USER DIALING STATE", matched against the line's PSTN plan.  The call then continues
// in "FXO CALLING STATE"; the VoIP call is answered ("hd") when the GSM callee answers,
// unless the endpoint answers at once (have_183) or the password check already did.
#pragma once

#include "channel/fxo_record.h"
#include "core/state_machine.h"

constexpr const char *PREPARE_OUTGOING_CALL_STATE_NAME = "PREPARE OUTGOING CALL STATE";
constexpr const char *FXO_USER_DIALING_STATE_NAME = "FXO USER DIALING STATE";

extern const EventBinding<FxoChannel> prepare_outgoing_call_state[];
extern const EventBinding<FxoChannel> voip_auth_state[];
extern const EventBinding<FxoChannel> voip_user_dialing_state[];
extern const EventBinding<FxoChannel> voip_user_dialing2_state[];

// Timeouts (state_machine.h encoding).
constexpr int32_t PREPARE_OUTGOING_TIMEOUT_S = 12;
constexpr int32_t VOIP_AUTH_TONE_DELAY = STATE_TIMEOUT_MS_FLAG | 500;
constexpr int32_t VOIP_AUTH_TIMEOUT_S = 15;
constexpr int32_t DIAL_TONE_REPEAT_S = 2;
constexpr int32_t USER_DIALING_INTER_DIGIT_S = 5;
// Dial tones a VoIP caller hears without a key before the call is ended.
constexpr int DIAL_TONE_REPEATS_MAX = 15;

// Handlers of "FXO IDLE STATE".
int voip_ringing(FxoChannel *channel, const char *event, const char *argument);
int group_forward(FxoChannel *channel, const char *event, const char *argument);

// "PREPARE OUTGOING CALL STATE"
int gsm_ready_for_call(FxoChannel *channel, const char *event, const char *argument);
int refuse_voip_call(FxoChannel *channel, const char *event, const char *argument);

// "VOIP AUTH STATE"
void start_voip_auth(FxoChannel *channel);
int voip_auth_tone(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press_in_voip_auth(FxoChannel *channel, const char *event, const char *argument);
int pound_key_press_in_voip_auth(FxoChannel *channel, const char *event, const char *argument);
int voip_auth_timeout(FxoChannel *channel, const char *event, const char *argument);

// Choosing the GSM number for an admitted VoIP caller.
void place_gsm_call(FxoChannel *channel);
// 1 when the VoIP call is answered before the GSM number is dialled: ENDPOINT_TYPE "SIP" and
// SIP_183 absent or anything but "1".
int have_183();

// "FXO USER DIALING STATE"
int repeat_dial_tone(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press_in_user_dialing(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press_in_user_dialing2(FxoChannel *channel, const char *event, const char *argument);
int gsm_call_out(FxoChannel *channel, const char *event, const char *argument);
