// The call state machine of a channel: the states every call shares and the handlers that end
// a call.
//
// A channel starts in "FXO IDLE STATE" and every call ends there.  The call reaches the
// connected state "FXO CALLING STATE" from the states of a call from GSM to VoIP or from VoIP
// to GSM, which bind the same ending handlers.
//
// Events that reach a channel: from the GSM module "GSMIncoming", "GSMIdle", "GSMInCalling",
// "GSMInUsed", "GSMDropCall"; keys "DTMFKeyPress", "StarKeyPress", "PoundKeyPress" (the key
// as one-character text); from the agent the "IPPINFO_" events and "GateWayFW"; and the
// state timeouts.  Unbound events are ignored.
#pragma once

#include "channel/fxo_record.h"
#include "core/state_machine.h"

constexpr const char *FXO_CALLING_STATE_NAME = "FXO CALLING STATE";

extern const EventBinding<FxoChannel> fxo_idle_state[];
extern const EventBinding<FxoChannel> fxo_calling_state[];
// Named "FXO IDLE STATE": the announcement of a failed fixed forward to the GSM caller.
extern const EventBinding<FxoChannel> forward_announcement_state[];

// Timeouts of the states (state_machine.h encoding).
constexpr int32_t NO_TIMEOUT = -1;
constexpr int32_t BUSY_PROMPT_HANG_UP_TIMEOUT = STATE_TIMEOUT_MS_FLAG | 3500;
constexpr int BUSY_PROMPT_DELAY_MS = 1500;
constexpr int MUSIC_DELAY_MS = 500;
constexpr int CLEAR_DIGITS = 1;
constexpr int KEEP_DIGITS = 0;

// PSTN_FW_FAIL: what a busy answer to a fixed forward does.
enum ForwardFailure {
    FORWARD_FAIL_REJECT = 0,
    FORWARD_FAIL_ANNOUNCE = 1,
    FORWARD_FAIL_DIAL_AGAIN = 2,
};

// Handlers of the common states; each is called as handler(channel, event, argument).
int fxo_drop_call(FxoChannel *channel, const char *event, const char *argument);
int voip_busy(FxoChannel *channel, const char *event, const char *argument);
int voip_busy_before_answer(FxoChannel *channel, const char *event, const char *argument);
// The VoIP side ends before it answers a forwarded GSM call that still rings: as
// fxo_drop_call, but the ringing call is rejected ("GSMReject") so that the module hangs it up
// instead of ringing on into a new forward.
int voip_idle_before_answer(FxoChannel *channel, const char *event, const char *argument);
int fixed_forward_busy(FxoChannel *channel, const char *event, const char *argument);
int hang_up_after_prompt(FxoChannel *channel, const char *event, const char *argument);
int store_voip_caller_id(FxoChannel *channel, const char *event, const char *argument);
int voip_answered(FxoChannel *channel, const char *event, const char *argument);
int gsm_answered(FxoChannel *channel, const char *event, const char *argument);
int dtmf_key_press_in_calling(FxoChannel *channel, const char *event, const char *argument);
int voip_stop_sounds(FxoChannel *channel, const char *event, const char *argument);
int voip_ringback(FxoChannel *channel, const char *event, const char *argument);
int voip_dial_tone(FxoChannel *channel, const char *event, const char *argument);
int voip_music(FxoChannel *channel, const char *event, const char *argument);

// What a call leaves behind is cleared: the password and dialling flags, the DSP's key
// detection back to normal, music and scheduled prompts stopped, the pending "PDIAL"
// number, the group forward number, the VoIP caller's number and the vacant-number report.
void reset_call_state(FxoChannel *channel);
// Returns the channel to "FXO IDLE STATE" (no timeout, digits cleared) after
// reset_call_state; a claim of the channel on the GSM module is released.
void enter_idle_state(FxoChannel *channel);
// Both sides on hook ("hu" to the agent), the GSM module told with `gsm_event` ("GSMOutCall",
// "GSMReject"), back to idle.
void end_both_sides(FxoChannel *channel, const char *gsm_event);
// PSTN_FW_FAIL 1: the GSM call is answered for the busy or not-found prompt and ended 3.5 s
// after the busy answer (hang_up_after_prompt, which returns the line to idle).
void announce_forward_failure(FxoChannel *channel);
// Loads "FXO CALLING STATE" with `timeout` and the digits cleared.
void enter_calling_state(FxoChannel *channel, int32_t timeout);
