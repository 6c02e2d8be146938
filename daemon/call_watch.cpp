#include "daemon/call_watch.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "channel/voip_to_gsm_states.h"
#include "core/coordinator.h"
#include "daemon/call_history.h"
#include "daemon/call_outcome.h"
#include "daemon/status_clock.h"
#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "gsm/gsm_states.h"

namespace {

struct Watch {
    LineWatch lines[ATA_MAX_LINES];
    // The number of a GSM caller that rings a line (its "+CLIP"), seen at the end of a turn:
    // a caller refused at once has lost it by the time the line is idle again.
    char ringing_number[ATA_MAX_LINES][CALL_NUMBER_MAX + 1];
    const char *left_state[ATA_MAX_LINES];  // the state each line was in before its last load
    int32_t counts[CALL_OUTCOMES];
    ModuleWatch module;
    const char *module_state;
};

Watch watch;

bool same(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Numbers come from outside (the module's "+CLIP", the agent's "ci"): a control character
// in one is kept as "?", so that no number can break a line of the status or history file.
void keep_number(char (&field)[CALL_NUMBER_MAX + 1], const char *number) {
    if (number == nullptr || number[0] == '\0') return;
    size_t length = 0;
    for (; number[length] != '\0' && length < CALL_NUMBER_MAX; ++length) {
        const auto octet = static_cast<unsigned char>(number[length]);
        field[length] = octet < 0x20 || octet == 0x7F ? '?' : number[length];
    }
    field[length] = '\0';
}

void take_numbers(CallRecord &call, FxoChannel *channel) {
    if (call.direction == CallDirection::VOIP_TO_GSM) {
        keep_number(call.voip_number, channel->voip_caller_id);
    } else {
        keep_number(call.gsm_number, channel->caller_id);
        keep_number(call.voip_number, channel->voip_number_dialled);
    }
}

CallDirection direction_of(const char *event, const char *state) {
    if (same(event, "GSMIncoming")) return CallDirection::GSM_TO_VOIP;
    if (same(event, "IPPINFO_RG") || same(event, "GateWayFW")) return CallDirection::VOIP_TO_GSM;
    if (same(state, PREPARE_OUTGOING_CALL_STATE_NAME) || same(state, FXO_USER_DIALING_STATE_NAME))
        return CallDirection::VOIP_TO_GSM;
    return CallDirection::GSM_TO_VOIP;
}

void begin_call(LineWatch &line, FxoChannel *channel, const char *event, const char *state) {
    line.in_call = true;
    line.call = CallRecord{};
    line.call.line = channel->line;
    line.call.start = status_clock_now();
    line.call.direction = direction_of(event, state);
    line.since = line.call.start;
    if (line.call.direction == CallDirection::GSM_TO_VOIP)
        keep_number(line.call.gsm_number, watch.ringing_number[channel->line]);
    take_numbers(line.call, channel);
}

void end_call(LineWatch &line, FxoChannel *channel, const char *left, const char *event) {
    take_numbers(line.call, channel);
    const CallEnding ending =
        call_ending(left, event, line.call.answer != 0, gsm_login_state() > 0);
    line.call.end = status_clock_now();
    line.call.outcome = ending.outcome;
    line.call.reason = ending.reason;
    line.in_call = false;
    line.has_last = true;
    line.since = line.call.end;
    channel->voip_number_dialled[0] = '\0';
    watch.ringing_number[channel->line][0] = '\0';
    ++watch.counts[static_cast<int>(ending.outcome)];
    call_history_add(line.call);
}

void line_loaded(FxoChannel *channel, const char *state) {
    const int index = channel->line;
    LineWatch &line = watch.lines[index];
    const char *left = watch.left_state[index];
    watch.left_state[index] = state;
    const char *event = channel->sm.event;
    const bool idle = same(state, FXO_IDLE_STATE_NAME);
    if (!line.in_call) {
        if (left == nullptr) return;  // the channel's first state
        const bool offered =
            same(event, "GSMIncoming") || same(event, "IPPINFO_RG") || same(event, "GateWayFW");
        if (idle && !offered) return;  // an idle line told to be idle again
        begin_call(line, channel, event, state);
        if (idle) end_call(line, channel, FXO_IDLE_STATE_NAME, event);  // refused at once
        return;
    }
    take_numbers(line.call, channel);
    // The connected state is also entered when a dialled number was sent: the call is
    // answered when the other side's answer brings it there.
    const bool answer = same(event, "IPPINFO_CNT") || same(event, "GSMInCalling");
    if (answer && same(state, FXO_CALLING_STATE_NAME) && line.call.answer == 0)
        line.call.answer = status_clock_now();
    if (idle) end_call(line, channel, left, event);
}

// The module's power-ups, and the GSM number of a VoIP caller's call when it is dialled.
void module_loaded(GsmModule *module, const char *state) {
    const char *left = watch.module_state;
    watch.module_state = state;
    if (same(state, GSM_INIT_STATE_NAME) && !same(left, GSM_INIT_STATE_NAME)) {
        if (left != nullptr) ++watch.module.restarts;
        watch.module.started = status_clock_now();
    }
    if (!same(module->sm.event, "GSMDial")) return;
    LineChannel *channel = gsm_call_channel();
    if (channel == nullptr) return;
    LineWatch &line = watch.lines[channel->line];
    if (line.in_call) keep_number(line.call.gsm_number, module->sm.argument);
}

void state_loaded(void *, const StateMachine *sm, const char *state, const void *) {
    GsmModule *module = gsm_current();
    if (module != nullptr && sm == &module->sm) {
        module_loaded(module, state);
        return;
    }
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        LineChannel *channel = get_channel_by_id(index);
        if (channel != nullptr && sm == &channel->sm) {
            line_loaded(fxo_of(channel), state);
            return;
        }
    }
}

}  // namespace

void call_watch_start() {
    watch = Watch{};
    const int64_t now = status_clock_now();
    for (LineWatch &line : watch.lines) line.since = now;
    state_machine_set_load_observer(state_loaded, nullptr);
}

void call_watch_refresh() {
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        LineChannel *channel = get_channel_by_id(index);
        if (channel == nullptr) continue;
        if (watch.lines[index].in_call)
            take_numbers(watch.lines[index].call, fxo_of(channel));
        else if (channel->caller_id != nullptr)
            keep_number(watch.ringing_number[index], channel->caller_id);
        else
            watch.ringing_number[index][0] = '\0';  // the caller is gone: no call came of it
    }
}

const LineWatch &call_watch_line(int line) {
    static const LineWatch none{};
    return line >= 0 && line < ATA_MAX_LINES ? watch.lines[line] : none;
}

const ModuleWatch &call_watch_module() {
    return watch.module;
}

int32_t call_watch_count(CallOutcome outcome) {
    const int index = static_cast<int>(outcome);
    return index >= 0 && index < CALL_OUTCOMES ? watch.counts[index] : 0;
}

void call_watch_stop() {
    state_machine_set_load_observer(nullptr, nullptr);
    watch = Watch{};
}
