// The module's call states: "GSM DIALING STATE", "GSM PRE IN CALL STATE" and
// "GSM IN CALL STATE", with the checks of what a number or a key may carry.
#include <cstdio>
#include <cstring>

#include "gsm/at_log.h"
#include "gsm/at_queue.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_states.h"
#include "gsm/serial_console.h"
#include "platform/chars.h"
#include "platform/log.h"

constexpr size_t DIAL_COMMAND_MAX = 127;  // "ATD%s;"
// The fixed parts "ATD" and ";" take 4 characters, so a number may have 127 - 4 = 123. The longest
// number then fills the command exactly, and the buffer in gsm_dial_out adds one byte for the
// terminator.
constexpr size_t DIAL_NUMBER_MAX = DIAL_COMMAND_MAX - 4;

const EventBinding<GsmModule> gsm_dialing_state[] = {
    {"GSMDiscnt", gsm_module_disconnect},
    {"GSMOutCall", gsm_out_call2},
    {"GSMStatusCheck", gsm_calling_status_check},
    {nullptr, nullptr},
};

// Here "GSMOutCall" ends the call without a hang-up command, while "GSMIdle" and "GSMReject" queue
// "ATH" first. In the dialing and in-call tables "GSMOutCall" queues "ATH" too.
const EventBinding<GsmModule> gsm_pre_incall_state[] = {
    {"GSMDiscnt", gsm_module_disconnect}, {"GSMOutCall", gsm_out_call},
    {"GSMIdle", gsm_out_call2},           {"GSMAnswer", gsm_answer},
    {"GSMReject", gsm_reject_call},       {nullptr, nullptr},
};

const EventBinding<GsmModule> gsm_incall_state[] = {
    {"GSMDiscnt", gsm_module_disconnect},
    {"GSMOutCall", gsm_drop_call},
    {"GSMAnswer", gsm_answer},
    {"GSMReject", gsm_reject_call},
    {"GSMStatusCheck", gsm_status_check},
    {nullptr, nullptr},
};

// Accepts one leading '+' and then at least one digit, '*' or '#'. So "+123" and "*100#" pass,
// while null, "", "+" and "12+3" are refused. The text is pasted into "ATD%s;", so a ';' or a line
// end in it would change the command.
bool gsm_dial_number_ok(const char *number) {
    if (number == nullptr) return false;
    // Looking one character past the limit is enough to tell 123 from too long, without reading
    // the rest of an endless text.
    const size_t length = strnlen(number, DIAL_NUMBER_MAX + 1);
    if (length > DIAL_NUMBER_MAX) return false;
    const char *p = number[0] == '+' ? number + 1 : number;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p)
        if (!char_is_digit(*p) && *p != '*' && *p != '#') return false;
    return true;
}

// The letters are upper case only: 'A' to 'D' pass, 'a' does not.
bool gsm_key_tone_ok(char key) {
    return char_is_digit(key) || key == '*' || key == '#' || (key >= 'A' && key <= 'D');
}

namespace {

// Each load sets up one later "GSMStatusCheck", whose handler loads a state again; that chain
// keeps the check going for as long as the call lasts.
void load_dialing(GsmModule *module) {
    ata_load_state(module, GSM_DIALING_STATE_NAME, gsm_dialing_state, GSM_DIAL_CHECK_S, 1,
                   "GSMStatusCheck");
}

void load_incall(GsmModule *module) {
    ata_load_state(module, GSM_IN_CALL_STATE_NAME, gsm_incall_state, GSM_CALL_CHECK_S, 1,
                   "GSMStatusCheck");
}

}  // namespace

int gsm_in_call(GsmModule *module, const char *, const char *) {
    // No timeout and no timed event: this state has no status check of its own and is left by an
    // event from outside.
    ata_load_state(module, GSM_PRE_IN_CALL_STATE_NAME, gsm_pre_incall_state, -1, 1, nullptr);
    return 0;
}

int gsm_dial_out(GsmModule *module, const char *, const char *number) {
    if (!gsm_dial_number_ok(number)) {
        char shown[at_escaped_size(DIAL_NUMBER_MAX + 1)];
        at_escape(number != nullptr ? number : "", shown, sizeof shown);
        ATA_LOG(2, "FAILED: number \"%s\" cannot be dialled, call refused", shown);
        return -1;
    }
    start_timer(gsm_globals().gsm_state_timer, -1);
    // A new call begins, so an end reported for the previous one must no longer count.
    gsm_globals().call_ended_at_module = false;
    char command[DIAL_COMMAND_MAX + 1];
    std::snprintf(command, sizeof command, "ATD%s;", number);
    // The CALL kind ties the command to this call, so that gsm_drop_call_commands can take it out
    // of the queue if the call ends before it is sent.
    gsm_push_cmd_kind(AtKind::CALL, command, 1000);
    load_dialing(module);
    return 0;
}

int gsm_calling_status_check(GsmModule *module, const char *, const char *) {
    // Only status 4 moves on to the in-call state. Any other value, also 0 or the unknown -1,
    // keeps dialing and checks again a second later, so this handler never ends a call.
    if (module->cpas == 4)
        load_incall(module);
    else
        load_dialing(module);
    return 0;
}

// A call is answered once: a module that carries the answered call takes another "ATA" as
// a call to answer that is not there ("NO CARRIER"), which would end the call in hand.
int gsm_answer(GsmModule *module, const char *, const char *) {
    if (module->answered != 0) {
        ATA_LOG(4, "the call is answered already: no second ATA");
        return 0;
    }
    // Stays set until gsm_out_call or gsm_module_disconnect clears it; without that the next call
    // could not be answered.
    module->answered = 1;
    start_timer(gsm_globals().gsm_state_timer, -1);
    gsm_push_cmd_kind(AtKind::CALL, "ATA", 1000);
    load_incall(module);
    return 0;
}

int gsm_status_check(GsmModule *module, const char *event, const char *argument) {
    // Only a reported 0 ends the call. The unknown -1 counts as still in call, so a status that
    // has not arrived yet does not cut it off.
    if (module->cpas != 0) {
        load_incall(module);
        return 0;
    }
    // Must come before gsm_drop_call, which clears call_channel: afterwards the event would go to
    // the module's first channel instead of the one that carried the call.
    gsm_emit_to_call_channel("GSMDropCall");
    return gsm_drop_call(module, event, argument);
}

int gsm_out_call(GsmModule *module, const char *, const char *) {
    GsmGlobals &g = gsm_globals();
    // Common end of every hang-up handler here: stops the poll, forgets the last status so that it
    // cannot be taken for the next call's, and returns to idle.
    stop_timer(g.gsm_state_timer);
    module->cpas = -1;
    module->answered = 0;
    g.call_channel = nullptr;  // the call is over: the module carries none
    gsm_drop_call_commands();
    gsm_load_idle(module);
    return 0;
}

int gsm_drop_call(GsmModule *module, const char *event, const char *argument) {
    // Queued under its own kind, apart from the CALL commands that gsm_out_call drops right after.
    gsm_push_cmd_kind(AtKind::HANG_UP, "ATH", 1000);
    return gsm_out_call(module, event, argument);
}

int gsm_reject_call(GsmModule *module, const char *event, const char *argument) {
    return gsm_drop_call(module, event, argument);
}

int gsm_out_call2(GsmModule *module, const char *event, const char *argument) {
    return gsm_drop_call(module, event, argument);  // "ATH", then as gsm_out_call
}

bool gsm_hang_up_for_exit(bool call_seen) {
    GsmGlobals &g = gsm_globals();
    GsmModule *module = g.gsm;
    if (module == nullptr) return false;
    const char *state = module->sm.state_name != nullptr ? module->sm.state_name : "";
    // An idle state alone does not prove the line is free: a channel may still hold the call, or
    // an "ATH" may be queued but not yet written. Either one is reason enough to hang up here.
    const bool carrying = std::strcmp(state, GSM_DIALING_STATE_NAME) == 0 ||
                          std::strcmp(state, GSM_PRE_IN_CALL_STATE_NAME) == 0 ||
                          std::strcmp(state, GSM_IN_CALL_STATE_NAME) == 0 ||
                          g.call_channel != nullptr || at_queue_holds(module, "ATH");
    if (!call_seen && !carrying) return false;
    stop_timer(g.gsm_state_timer);
    // Nothing queued outlives the process: the hang-up goes out now, ahead of it.
    at_queue_clear(module);
    // Ends the wait for the command in flight, as its answer no longer matters once the hang-up is
    // written directly.
    release_wait_msg(module);
    gsm_write("ATH");
    module->cpas = -1;
    g.call_channel = nullptr;
    gsm_load_idle(module);
    return true;
}
