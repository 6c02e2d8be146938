// The map of the call states: one row per binding of each table, in its order.  A state
// added to the channel gets its rows here.
//
// Two tables are loaded under each of "FXO IDLE STATE", "FXO WAITING ANSWER STATE", "FXO DIAL
// STATE" and "FXO USER DIALING STATE"; the rows name tables, so the variants stay apart.
#include "channel/channel_machine_map.h"

#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"

namespace {

using Table = const EventBinding<FxoChannel> *;

constexpr Table IDLE = fxo_idle_state;
constexpr Table ANNOUNCEMENT = forward_announcement_state;
constexpr Table CALLING = fxo_calling_state;
constexpr Table WAITING_ANSWER = fxo_waiting_answer_state;
constexpr Table AUTH_FORWARD_WAITING = auth_forward_waiting_state;
constexpr Table PSTN_AUTH = pstn_auth_state;
constexpr Table DIAL = fxo_dial_state;
constexpr Table DIAL_AGAIN = fxo_dial2_state;
constexpr Table STAR_CMD = star_cmd_state;
constexpr Table PREPARE_OUTGOING = prepare_outgoing_call_state;
constexpr Table VOIP_AUTH = voip_auth_state;
constexpr Table USER_DIALING = voip_user_dialing_state;
constexpr Table USER_DIALING_ANSWERED = voip_user_dialing2_state;

// Where the shared handlers lead:
//   voip_busy, voip_busy_before_answer: both sides end (idle); a fixed forward's PSTN_FW_FAIL
//     rejects (idle), announces (forward_announcement_state) or lets the GSM caller dial again
//     (fxo_dial2_state); any other value stays;
//   place_gsm_call (after the VoIP caller's admission): the GSM number dialled (calling) or
//     refused (idle), or none and the VoIP caller dials one, in voip_user_dialing_state, or
//     voip_user_dialing2_state when the VoIP call is answered already (SIP without 183);
//   the dial of a GSM caller's digits: sent (calling), a star command performed, or not sent
//     (idle).
const HandlerMap<FxoChannel> idle_handlers[] = {
    // Refused, not registered (dial, login_fail prompt), password, fixed forward, dial.
    {"GSMIncoming", ATA_HANDLER(gsm_incoming_call), {IDLE, DIAL, PSTN_AUTH, WAITING_ANSWER}},
    {"IPPINFO_RG", ATA_HANDLER(voip_ringing), {PREPARE_OUTGOING, IDLE}},
    {"IPPINFO_CI", ATA_HANDLER(store_voip_caller_id), {}},
    {"GateWayFW", ATA_HANDLER(group_forward), {PREPARE_OUTGOING, IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> announcement_handlers[] = {
    {"HookDown", ATA_HANDLER(hang_up_after_prompt), {IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> calling_handlers[] = {
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"StarKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"PoundKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"OnTimedOut", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_SS", ATA_HANDLER(voip_stop_sounds), {}},
    {"IPPINFO_WT_TONE", ATA_HANDLER(voip_ringback), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_CNT", ATA_HANDLER(voip_answered), {CALLING}},
    {"IPPINFO_MUSIC", ATA_HANDLER(voip_music), {}},
    {"GSMInCalling", ATA_HANDLER(gsm_answered), {CALLING}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> waiting_answer_handlers[] = {
    {"GSMIncoming", ATA_HANDLER(gsm_still_ringing), {WAITING_ANSWER}},
    {"GSMIdle", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"OnTimedOut", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy_before_answer), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(voip_idle_before_answer), {IDLE}},
    {"IPPINFO_CNT", ATA_HANDLER(voip_answered), {CALLING}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> auth_forward_waiting_handlers[] = {
    {"IPPINFO_CNT", ATA_HANDLER(forward_answered_after_auth), {CALLING}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_WT_TONE", ATA_HANDLER(voip_ringback), {}},
    {"IPPINFO_SS", ATA_HANDLER(voip_stop_sounds), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> pstn_auth_handlers[] = {
    // Keys entered: a failed attempt; none: the call ends.
    {"OnTimedOut", ATA_HANDLER(pstn_auth_timeout), {PSTN_AUTH, IDLE}},
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press_in_pstn_auth), {PSTN_AUTH}},
    {"StarKeyPress", ATA_HANDLER(dtmf_key_press_in_pstn_auth), {PSTN_AUTH}},
    // Right: the fixed forward or dialling; wrong: a failed attempt.
    {"PoundKeyPress",
     ATA_HANDLER(pound_key_press_in_pstn_auth),
     {AUTH_FORWARD_WAITING, DIAL, PSTN_AUTH}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_DL_TONE", ATA_HANDLER(pstn_auth_delay), {PSTN_AUTH}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"PSTNAuth", ATA_HANDLER(pstn_auth_prompt), {PSTN_AUTH}},
    {"AuthFail", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

// The key handlers of both dial tables wait for the next key in fxo_dial_state; the pound
// key's digits end in "#", so they are never a star command.
const HandlerMap<FxoChannel> dial_handlers[] = {
    {"OnTimedOut", ATA_HANDLER(dial_timeout), {CALLING, STAR_CMD, IDLE}},
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press), {DIAL, CALLING, STAR_CMD, IDLE}},
    {"StarKeyPress", ATA_HANDLER(dial_star_key), {DIAL}},
    {"PoundKeyPress", ATA_HANDLER(dial_pound_key), {CALLING, IDLE}},
    {"IPPINFO_DL_TONE", ATA_HANDLER(voip_dial_tone), {}},
    {"IPPINFO_WT_TONE", ATA_HANDLER(voip_ringback), {}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_SS", ATA_HANDLER(voip_stop_sounds), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"GSMIdle", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"NOTLoginIVR", ATA_HANDLER(play_login_fail), {DIAL}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> dial_again_handlers[] = {
    {"OnTimedOut", ATA_HANDLER(dial_timeout), {CALLING, STAR_CMD, IDLE}},
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press), {DIAL, CALLING, STAR_CMD, IDLE}},
    {"StarKeyPress", ATA_HANDLER(dial_star_key), {DIAL}},
    {"PoundKeyPress", ATA_HANDLER(dial_pound_key), {CALLING, IDLE}},
    {"IPPINFO_DL_TONE", ATA_HANDLER(voip_dial_tone), {}},
    {"IPPINFO_WT_TONE", ATA_HANDLER(voip_ringback), {}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_SS", ATA_HANDLER(voip_stop_sounds), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> star_cmd_handlers[] = {
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> prepare_outgoing_handlers[] = {
    // Refused (also with L1_DISABLE_OUT), password, or the GSM call placed.
    {"GSMIdle",
     ATA_HANDLER(gsm_ready_for_call),
     {VOIP_AUTH, IDLE, CALLING, USER_DIALING, USER_DIALING_ANSWERED}},
    {"GSMInUsed", ATA_HANDLER(refuse_voip_call), {IDLE}},
    {"GSMIncoming", ATA_HANDLER(refuse_voip_call), {IDLE}},
    {"GSMInCalling", ATA_HANDLER(refuse_voip_call), {IDLE}},
    {"OnTimedOut", ATA_HANDLER(refuse_voip_call), {IDLE}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_CI", ATA_HANDLER(store_voip_caller_id), {}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> voip_auth_handlers[] = {
    // A key is collected; without a password (any more) the GSM call is placed.
    {"DTMFKeyPress",
     ATA_HANDLER(dtmf_key_press_in_voip_auth),
     {VOIP_AUTH, IDLE, CALLING, USER_DIALING, USER_DIALING_ANSWERED}},
    {"StarKeyPress",
     ATA_HANDLER(dtmf_key_press_in_voip_auth),
     {VOIP_AUTH, IDLE, CALLING, USER_DIALING, USER_DIALING_ANSWERED}},
    // Right: the GSM call is placed; wrong: refused (idle).
    {"PoundKeyPress",
     ATA_HANDLER(pound_key_press_in_voip_auth),
     {IDLE, CALLING, USER_DIALING, USER_DIALING_ANSWERED}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"VoIPAuthToneStart", ATA_HANDLER(voip_auth_tone), {VOIP_AUTH}},
    {"OnTimedOut", ATA_HANDLER(voip_auth_timeout), {IDLE}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> user_dialing_handlers[] = {
    // Collecting, or the number complete and dialled (calling) or refused (idle).
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press_in_user_dialing), {USER_DIALING, CALLING, IDLE}},
    {"StarKeyPress", ATA_HANDLER(dtmf_key_press_in_user_dialing), {USER_DIALING, CALLING, IDLE}},
    {"PoundKeyPress", ATA_HANDLER(gsm_call_out), {CALLING, IDLE}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"AutoDialOut", ATA_HANDLER(gsm_call_out), {CALLING, IDLE}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_CNT", ATA_HANDLER(voip_answered), {CALLING}},
    {"GSMInCalling", ATA_HANDLER(gsm_answered), {CALLING}},
    // Another dial tone, or the call ends after 15 of them.
    {"DIAL_TONE", ATA_HANDLER(repeat_dial_tone), {USER_DIALING, IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> user_dialing_answered_handlers[] = {
    {"DTMFKeyPress",
     ATA_HANDLER(dtmf_key_press_in_user_dialing2),
     {USER_DIALING_ANSWERED, CALLING, IDLE}},
    {"StarKeyPress",
     ATA_HANDLER(dtmf_key_press_in_user_dialing2),
     {USER_DIALING_ANSWERED, CALLING, IDLE}},
    {"PoundKeyPress", ATA_HANDLER(gsm_call_out), {CALLING, IDLE}},
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE, ANNOUNCEMENT, DIAL_AGAIN}},
    {"AutoDialOut", ATA_HANDLER(gsm_call_out), {CALLING, IDLE}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"GSMInCalling", ATA_HANDLER(gsm_answered), {CALLING}},
    {"DIAL_TONE", ATA_HANDLER(repeat_dial_tone), {USER_DIALING_ANSWERED, IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

const StateMap<FxoChannel> channel_state_maps[] = {
    {FXO_IDLE_STATE_NAME, ATA_TABLE(fxo_idle_state), idle_handlers},
    {FXO_IDLE_STATE_NAME, ATA_TABLE(forward_announcement_state), announcement_handlers},
    {FXO_CALLING_STATE_NAME, ATA_TABLE(fxo_calling_state), calling_handlers},
    // A call from GSM.
    {FXO_WAITING_ANSWER_STATE_NAME, ATA_TABLE(fxo_waiting_answer_state), waiting_answer_handlers},
    {FXO_WAITING_ANSWER_STATE_NAME, ATA_TABLE(auth_forward_waiting_state),
     auth_forward_waiting_handlers},
    {PSTN_AUTH_STATE_NAME, ATA_TABLE(pstn_auth_state), pstn_auth_handlers},
    {FXO_DIAL_STATE_NAME, ATA_TABLE(fxo_dial_state), dial_handlers},
    {FXO_DIAL_STATE_NAME, ATA_TABLE(fxo_dial2_state), dial_again_handlers},
    {STAR_CMD_STATE_NAME, ATA_TABLE(star_cmd_state), star_cmd_handlers},
    // A call from VoIP.
    {PREPARE_OUTGOING_CALL_STATE_NAME, ATA_TABLE(prepare_outgoing_call_state),
     prepare_outgoing_handlers},
    {VOIP_AUTH_STATE_NAME, ATA_TABLE(voip_auth_state), voip_auth_handlers},
    {FXO_USER_DIALING_STATE_NAME, ATA_TABLE(voip_user_dialing_state), user_dialing_handlers},
    {FXO_USER_DIALING_STATE_NAME, ATA_TABLE(voip_user_dialing2_state),
     user_dialing_answered_handlers},
};

const EventBinding<FxoChannel> *const channel_initial_states[] = {IDLE, nullptr};

}  // namespace

const MachineMap<FxoChannel> channel_machine_map = {
    "channel", "telephone channel (FxoChannel)", channel_state_maps,
    sizeof channel_state_maps / sizeof channel_state_maps[0], channel_initial_states};
