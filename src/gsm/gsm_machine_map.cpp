// The map of the module's five states: one row per binding of each table, in its order.
#include "gsm/gsm_machine_map.h"

#include "gsm/gsm_states.h"

namespace {

// Short names for the table addresses, used as the target states in the rows below.
constexpr const EventBinding<GsmModule> *INIT = gsm_init_state;
constexpr const EventBinding<GsmModule> *IDLE = gsm_idle_state;
constexpr const EventBinding<GsmModule> *DIALING = gsm_dialing_state;
constexpr const EventBinding<GsmModule> *PRE_IN_CALL = gsm_pre_incall_state;
constexpr const EventBinding<GsmModule> *IN_CALL = gsm_incall_state;

// The braces at the end of a row list the states its handler can load, so a handler that loads a
// different state needs its row changed too. GSMPWH stays in INIT because gsm_power_h loads that
// state again to wait for GSMPWL.
const HandlerMap<GsmModule> init_handlers[] = {
    {"ATCGMM", ATA_HANDLER(gsm_get_model), {IDLE}},  // a known model only
    {"GSMPWH", ATA_HANDLER(gsm_power_h), {INIT}},
    {"GSMPWL", ATA_HANDLER(gsm_power_l), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

// GSMHeartBeat leads back to IDLE because loading the state again renews its 60-second
// supervision. GSMIdle has no target, since gsm_idle_ready stops a timer and loads nothing.
const HandlerMap<GsmModule> idle_handlers[] = {
    {"OnTimedOut", ATA_HANDLER(gsm_module_disconnect), {INIT}},
    {"GSMDiscnt", ATA_HANDLER(gsm_module_disconnect), {INIT}},
    {"GSMHeartBeat", ATA_HANDLER(gsm_heart_beat), {IDLE}},
    {"GSMInCall", ATA_HANDLER(gsm_in_call), {PRE_IN_CALL}},
    {"GSMDial", ATA_HANDLER(gsm_dial_out), {DIALING}},  // a number that can be dialled
    {"ATCGMM", ATA_HANDLER(gsm_get_model), {IDLE}},
    {"GSMIdle", ATA_HANDLER(gsm_idle_ready), {}},
    {nullptr, nullptr, nullptr, {}},
};

// GSMStatusCheck has two targets: IN_CALL when cpas is 4, and DIALING for any other status.
const HandlerMap<GsmModule> dialing_handlers[] = {
    {"GSMDiscnt", ATA_HANDLER(gsm_module_disconnect), {INIT}},
    {"GSMOutCall", ATA_HANDLER(gsm_out_call2), {IDLE}},
    {"GSMStatusCheck", ATA_HANDLER(gsm_calling_status_check), {IN_CALL, DIALING}},
    {nullptr, nullptr, nullptr, {}},
};

// The map shows states and not commands, so GSMOutCall and GSMIdle look alike here although only
// the second sends "ATH".
const HandlerMap<GsmModule> pre_incall_handlers[] = {
    {"GSMDiscnt", ATA_HANDLER(gsm_module_disconnect), {INIT}},
    {"GSMOutCall", ATA_HANDLER(gsm_out_call), {IDLE}},
    {"GSMIdle", ATA_HANDLER(gsm_out_call2), {IDLE}},
    {"GSMAnswer", ATA_HANDLER(gsm_answer), {IN_CALL}},
    {"GSMReject", ATA_HANDLER(gsm_reject_call), {IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

// GSMStatusCheck stays in IN_CALL while cpas is not 0 and goes to IDLE when it is 0.
const HandlerMap<GsmModule> incall_handlers[] = {
    {"GSMDiscnt", ATA_HANDLER(gsm_module_disconnect), {INIT}},
    {"GSMOutCall", ATA_HANDLER(gsm_drop_call), {IDLE}},
    {"GSMAnswer", ATA_HANDLER(gsm_answer), {IN_CALL}},
    {"GSMReject", ATA_HANDLER(gsm_reject_call), {IDLE}},
    {"GSMStatusCheck", ATA_HANDLER(gsm_status_check), {IN_CALL, IDLE}},
    {nullptr, nullptr, nullptr, {}},
};

// A row joins a state's name, its binding table and the handler rows above. The names are the
// constants the state loads use, so the map and the running machine agree on them.
const StateMap<GsmModule> gsm_state_maps[] = {
    {GSM_INIT_STATE_NAME, ATA_TABLE(gsm_init_state), init_handlers},
    {GSM_IDLE_STATE_NAME, ATA_TABLE(gsm_idle_state), idle_handlers},
    {GSM_DIALING_STATE_NAME, ATA_TABLE(gsm_dialing_state), dialing_handlers},
    {GSM_PRE_IN_CALL_STATE_NAME, ATA_TABLE(gsm_pre_incall_state), pre_incall_handlers},
    {GSM_IN_CALL_STATE_NAME, ATA_TABLE(gsm_incall_state), incall_handlers},
};

// INIT is the one entry point, because gsm_init loads it before it returns a new module. The null
// ends the list.
const EventBinding<GsmModule> *const gsm_initial_states[] = {INIT, nullptr};

}  // namespace

// The row count, now 5, is computed from the array, so a state added there is counted without a
// change here.
const MachineMap<GsmModule> gsm_machine_map = {"gsm", "GSM module (GsmModule)", gsm_state_maps,
                                               sizeof gsm_state_maps / sizeof gsm_state_maps[0],
                                               gsm_initial_states};
