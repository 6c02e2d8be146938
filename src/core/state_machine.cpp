#include "core/state_machine.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

struct LoadWatch {
    StateLoadObserver observer = nullptr;
    void *context = nullptr;
};

LoadWatch load_watch;

// The timer delivers the stored timeout event.  The name is copied first: a handler that
// loads a state rewrites the record's field while it still holds the name it was given.
void state_timer_expired(void *context) {
    auto *sm = static_cast<StateMachine *>(context);
    char event[STATE_TEXT_SIZE];
    std::snprintf(event, sizeof event, "%s", sm->timeout_event);
    ata_emit_event(sm, event, nullptr);
}

}  // namespace

bool event_name_equal(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

void ata_state_machine_init(StateMachine *sm) {
    *sm = StateMachine{};
    sm->timer = create_timer(0, sm, state_timer_expired);
}

void ata_state_machine_release(StateMachine *sm) {
    if (sm->timer != nullptr) destroy_timer(sm->timer);
    *sm = StateMachine{};
}

bool state_timeout_interval(int32_t timeout, uint64_t *interval_ms) {
    if (timeout <= 0) return false;
    if ((timeout & STATE_TIMEOUT_MS_FLAG) != 0) {
        *interval_ms = static_cast<uint64_t>(timeout & ~STATE_TIMEOUT_MS_FLAG);
    } else {
        *interval_ms = static_cast<uint64_t>(timeout) * 1000u;
    }
    return true;
}

void state_machine_load(StateMachine *sm, void *owner, StateDispatch dispatch,
                        const char *state_name, const void *table, int32_t timeout,
                        int clear_digits, const char *timeout_event) {
    // The given name may be the record's own field (a handler passing the expiring event's
    // name): copy it before the field is written.
    char event[STATE_TEXT_SIZE];
    std::snprintf(event, sizeof event, "%s",
                  timeout_event != nullptr ? timeout_event : DEFAULT_TIMEOUT_EVENT);

    if (sm->timer != nullptr) stop_timer(sm->timer);
    sm->state_name = state_name;
    sm->state_table = table;
    sm->owner = owner;
    sm->dispatch = dispatch;
    std::memcpy(sm->timeout_event, event, sizeof event);

    uint64_t interval_ms = 0;
    if (sm->timer != nullptr && state_timeout_interval(timeout, &interval_ms)) {
        set_timer_interval(sm->timer, interval_ms);
        start_timer(sm->timer, 1);
    }
    if (clear_digits != 0) std::memset(sm->digits, 0, sizeof sm->digits);
    if (load_watch.observer != nullptr)
        load_watch.observer(load_watch.context, sm, state_name, table);
}

void state_machine_set_load_observer(StateLoadObserver observer, void *context) {
    load_watch = LoadWatch{observer, context};
}

int ata_emit_event(StateMachine *sm, const char *name, const char *argument) {
    if (sm == nullptr || name == nullptr || sm->state_table == nullptr) return -1;
    // A handler may deliver another event to the same machine: the outer one is restored.
    const char *outer_event = sm->event;
    const char *outer_argument = sm->argument;
    sm->event = name;
    sm->argument = argument;
    const int result = sm->dispatch(sm->owner, sm->state_table, name, argument);
    sm->event = outer_event;
    sm->argument = outer_argument;
    return result;
}
