// The state machine engine that drives every state-driven object (the channel, the GSM
// module, the line LED).
//
// Each such object holds a StateMachine named `sm` as its first member.  A state is a constant
// array of EventBinding typed on the owning object, ended by {nullptr, nullptr}:
//
//     constexpr EventBinding<FxoChannel> fxo_idle_state[] = {
//         {"GSMIncoming", fxo_idle_gsm_incoming},
//         {"OnTimedOut", fxo_idle_timed_out},
//         {nullptr, nullptr}};
//     ata_load_state(channel, "FXO IDLE STATE", fxo_idle_state, -1, 1, nullptr);
//
// Events are delivered by name (compared ignoring letter case) to the handler bound in the
// current state; unbound events are ignored (result -1).  The record keeps the table
// type-erased together with a dispatch function made for the owner's type, so every handler is
// called through its own type on the owner pointer it was loaded with.
//
// Timeouts: a value above 0 counts seconds; with STATE_TIMEOUT_MS_FLAG set it counts
// milliseconds after clearing the flag; 0 or below means no timeout.  The engine computes the
// interval in 64 bits, so no value overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/event_loop.h"

template <class Owner>
struct EventBinding {
    const char *event;
    int (*handler)(Owner *object, const char *event, const char *argument);
};

constexpr int32_t STATE_TIMEOUT_MS_FLAG = 0x40000000;
constexpr size_t STATE_TEXT_SIZE = 128;
constexpr const char *DEFAULT_TIMEOUT_EVENT = "OnTimedOut";

struct StateMachine;
// Looks `name` up in `table` (an EventBinding<Owner> array) and calls the bound handler on
// `owner` (an Owner *); -1 when nothing is bound.
using StateDispatch = int (*)(void *owner, const void *table, const char *name,
                              const char *argument);

struct StateMachine {
    TimerHandle timer;        // one-shot timer of the state timeout
    const char *state_name;   // null before the first state is loaded
    const void *state_table;  // the current EventBinding<Owner> array; null before the first load
    void *owner;              // the object the current state was loaded for
    StateDispatch dispatch;   // made for the owner's type by ata_load_state
    char timeout_event[STATE_TEXT_SIZE];  // event the timer delivers, cut to 127 characters
    char digits[STATE_TEXT_SIZE];         // scratch text of the owner (dialled digits)
    // The event whose handler runs now and its argument (valid while it runs); null outside
    // a handler.  A state load observer reads from them why the state was loaded.
    const char *event;
    const char *argument;
};

// Zero-fills the record and creates its timer (stopped).  Every event is refused until the
// first state is loaded.
void ata_state_machine_init(StateMachine *sm);
// Destroys the record's timer (for an object released before the end of the process) and
// zero-fills the record.
void ata_state_machine_release(StateMachine *sm);

// The interval in milliseconds of a state timeout value: true and `*interval_ms` set when the
// value arms the timer (0x40000000 arms 0 ms: due at the next turn of the loop), false when
// it arms nothing.
bool state_timeout_interval(int32_t timeout, uint64_t *interval_ms);

// The untyped part of ata_load_state; call ata_load_state.
void state_machine_load(StateMachine *sm, void *owner, StateDispatch dispatch,
                        const char *state_name, const void *table, int32_t timeout,
                        int clear_digits, const char *timeout_event);

// Delivers an event: the handler's result, or -1 when no state is loaded or the current state
// does not bind `name`.
int ata_emit_event(StateMachine *sm, const char *name, const char *argument);

template <class Owner>
int state_dispatch(void *owner, const void *table, const char *name, const char *argument);

// Enters a state (the engine's _ata_load_state; a leading underscore is reserved at global
// scope): stops the timer, stores the state, stores the timeout event ("OnTimedOut" when
// null; the text is copied first, so the expiring event's own name may be passed), arms the
// timeout once when `timeout` is above 0, and clears `digits` when `clear_digits` is non-zero.
template <class Owner>
void ata_load_state(std::type_identity_t<Owner> *object, const char *state_name,
                    const EventBinding<Owner> *table, int32_t timeout, int clear_digits,
                    const char *timeout_event) {
    state_machine_load(&object->sm, static_cast<void *>(object), &state_dispatch<Owner>, state_name,
                       table, timeout, clear_digits, timeout_event);
}

// ata_emit_event on an object that holds its StateMachine as `sm`.
template <class Owner>
int ata_emit_event(Owner *object, const char *name, const char *argument) {
    return ata_emit_event(&object->sm, name, argument);
}

// Who sees every state load of every machine (a test that records which states a handler
// loads; see core/machine_map.h); null: nobody.  Called after the state is stored.
using StateLoadObserver = void (*)(void *context, const StateMachine *sm, const char *state_name,
                                   const void *table);
void state_machine_set_load_observer(StateLoadObserver observer, void *context);

// Case-insensitive comparison of event names.
bool event_name_equal(const char *a, const char *b);

template <class Owner>
int state_dispatch(void *owner, const void *table, const char *name, const char *argument) {
    for (auto *binding = static_cast<const EventBinding<Owner> *>(table); binding->event != nullptr;
         ++binding) {
        if (event_name_equal(binding->event, name)) {
            return binding->handler(static_cast<Owner *>(owner), name, argument);
        }
    }
    return -1;
}

// Number of bindings before the terminator (for drawing a machine from its tables).
template <class Owner>
constexpr size_t state_binding_count(const EventBinding<Owner> *table) {
    size_t count = 0;
    while (table[count].event != nullptr) ++count;
    return count;
}
