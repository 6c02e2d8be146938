// The map of the call states: one row per binding of each table, in its order.  A state
// added to the channel gets its rows here.
#include "channel/channel_machine_map.h"

#include "channel/call_states.h"

namespace {

constexpr const char *IDLE = FXO_IDLE_STATE_NAME;
constexpr const char *CALLING = FXO_CALLING_STATE_NAME;

const HandlerMap<FxoChannel> idle_handlers[] = {
    {"IPPINFO_CI", ATA_HANDLER(store_voip_caller_id), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"HookDown", ATA_HANDLER(hang_up_after_prompt), {}},
    {nullptr, nullptr, nullptr, {}},
};

const HandlerMap<FxoChannel> calling_handlers[] = {
    {"DTMFKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"StarKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"PoundKeyPress", ATA_HANDLER(dtmf_key_press_in_calling), {}},
    {"OnTimedOut", ATA_HANDLER(fxo_drop_call), {IDLE}},
    // A fixed forward whose PSTN_FW_FAIL is neither rejection nor announcement stays.
    {"IPPINFO_BZ_TONE", ATA_HANDLER(voip_busy), {IDLE}},
    {"IPPINFO_IDLE", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_SS", ATA_HANDLER(voip_stop_sounds), {}},
    {"IPPINFO_WT_TONE", ATA_HANDLER(voip_ringback), {}},
    {"GSMDropCall", ATA_HANDLER(fxo_drop_call), {IDLE}},
    {"IPPINFO_CNT", ATA_HANDLER(voip_answered), {CALLING}},
    {"IPPINFO_MUSIC", ATA_HANDLER(voip_music), {}},
    {"GSMInCalling", ATA_HANDLER(gsm_answered), {CALLING}},
    {nullptr, nullptr, nullptr, {}},
};

const StateMap<FxoChannel> channel_state_maps[] = {
    {IDLE, fxo_idle_state, idle_handlers},
    {CALLING, fxo_calling_state, calling_handlers},
};

const char *const channel_initial_states[] = {IDLE, nullptr};

}  // namespace

const MachineMap<FxoChannel> channel_machine_map = {
    "channel", "telephone channel (FxoChannel)", channel_state_maps,
    sizeof channel_state_maps / sizeof channel_state_maps[0], channel_initial_states};
