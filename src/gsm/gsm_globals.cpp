/*
 * Holds the single GSM record of the process and gives the other code its access to it. Events
 * from outside enter through emit_event_to_gsm, which hands them to the module's state machine;
 * reports go out through the peer functions or as events to the channel that gsm_call_channel
 * picks. That same choice decides in gsm_set_call_channel who may claim a busy module. The module
 * pointer is null until gsm_init has run, so the accessors check it first.
 */
#include "gsm/gsm_globals.h"

#include <cstdlib>
#include <cstring>

#include "gsm/at_queue.h"
#include "gsm/gsm_states.h"
#include "gsm/serial_console.h"

namespace {

GsmGlobals fresh_globals() {
    GsmGlobals g{};
    // Zero would be a valid descriptor, so a closed port has to be set to -1 after the zero fill.
    g.tty_fd = -1;
    g.gsm_login = -1;
    line_assembler_reset(&g.assembler);
    return g;
}

GsmGlobals globals = fresh_globals();

void release_module(GsmModule *module) {
    if (module == nullptr) return;
    // The timers go first, since they carry the module as their context and must not fire on freed
    // memory. The queue is emptied before its list is freed.
    destroy_timer(module->info_timer);
    destroy_timer(module->send_timer);
    destroy_timer(module->wait_timer);
    at_queue_clear(module);
    type_free(&datalist_typeinfo, module->cmd_list);
    std::free(module->wait_msg);
    std::free(module->wait_cmd);
    ata_state_machine_release(&module->sm);
    std::free(module);
}

}  // namespace

GsmGlobals &gsm_globals() {
    return globals;
}

void gsm_send_to_agent(LineChannel *channel, const char *text) {
    if (globals.peers.send_to_agent == nullptr || channel == nullptr) return;
    globals.peers.send_to_agent(channel, text, static_cast<int>(std::strlen(text)));
}

void gsm_report_sms_sending_state(int failed) {
    if (globals.peers.report_sms_sending_state != nullptr)
        globals.peers.report_sms_sending_state(failed);
}

void gsm_reset_cli_cf() {
    if (globals.peers.reset_cli_cf != nullptr) globals.peers.reset_cli_cf();
}

void gsm_emit_to_call_channel(const char *name) {
    LineChannel *target = gsm_call_channel();
    if (target != nullptr) ata_emit_event(&target->sm, name, nullptr);
}

void gsm_set_peers(const GsmPeers &peers) {
    globals.peers = peers;
}

GsmModule *gsm_current() {
    return globals.gsm;
}

int emit_event_to_gsm(const char *name, const char *argument) {
    if (globals.gsm == nullptr) return -1;
    return ata_emit_event(globals.gsm, name, argument);
}

const char *gsm_state_name() {
    return globals.gsm != nullptr ? globals.gsm->sm.state_name : nullptr;
}

int gsm_login_state() {
    return globals.gsm_login;
}

void gsm_set_debug(int on) {
    globals.gsm_debug = on != 0 ? 1 : 0;
}

int gsm_set_call_channel(LineChannel *channel) {
    GsmModule *module = globals.gsm;
    // Any state but idle and init counts as busy. If a call rings in and nobody has claimed it,
    // the first channel is its owner, so another channel gets -1. Passing null is accepted in any
    // state and also drops the call's queued commands.
    const bool busy = module != nullptr && module->sm.state_table != gsm_idle_state &&
                      module->sm.state_table != gsm_init_state;
    // While a call is up it belongs to the carrying channel, or to the first channel when
    // none claimed the module (an incoming call).
    if (channel != nullptr && busy && gsm_call_channel() != channel) return -1;
    globals.call_channel = channel;
    if (channel == nullptr) gsm_drop_call_commands();
    return 0;
}

LineChannel *gsm_call_channel() {
    // The claiming channel wins, then the module's first channel; before a module exists, the
    // console's context stands in, which may be null.
    if (globals.call_channel != nullptr) return globals.call_channel;
    return globals.gsm != nullptr ? globals.gsm->channel : globals.tty_context;
}

void gsm_reset_for_tests() {
    tty_close();
    release_module(globals.gsm);
    destroy_timer(globals.gsm_state_timer);
    destroy_timer(globals.bps_timer);
    destroy_timer(globals.band_timer);
    destroy_timer(globals.clir_timer);
    // Overwrites the handles and the module pointer, so they must be released above. The peers are
    // wiped as well.
    globals = fresh_globals();
}
