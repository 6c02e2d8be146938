// The map of a state machine, for drawing it ("ata-tool machines"): its states, and for each
// binding of each state's table the handler's name and the states the handler may load.
//
// The events and the handlers are the state tables' own; what a table cannot say is the name
// of a handler and where it leads, so each machine keeps a constant map beside its tables:
//
//     const HandlerMap<LedIndicator> led_on_handlers[] = {
//         {"HookDown", ATA_HANDLER(led_return_to_blinking), {LED_BLINKING_STATE_NAME}},
//         {nullptr, nullptr, nullptr, {}}};
//
// one row per binding, in the table's order.  ATA_HANDLER gives the handler's address and its
// name from the same identifier, so the name cannot drift from the function; the machine's
// test (tests/support/machine_map_check.h) checks that every row names the event and the
// address of its binding, and runs every handler in every state with the engine's load
// observer on: a handler that loads a state its row does not list, or a row listing a state
// that no run reaches, fails the test.  A handler that loads nothing leaves `targets` empty.
#pragma once

#include <cstddef>

#include "core/state_machine.h"

// Most states one handler may load.
constexpr size_t MACHINE_MAP_MAX_TARGETS = 4;

// A handler's address and its name, from one identifier.
#define ATA_HANDLER(function) function, #function

template <class Owner>
struct HandlerMap {
    const char *event;
    int (*handler)(Owner *object, const char *event, const char *argument);
    const char *handler_name;
    const char *targets[MACHINE_MAP_MAX_TARGETS];  // state names; the unused ones null
};

template <class Owner>
struct StateMap {
    const char *name;
    const EventBinding<Owner> *table;
    const HandlerMap<Owner> *handlers;  // one row per binding of `table`, then a null event
};

template <class Owner>
struct MachineMap {
    const char *name;   // short name: "channel", "gsm", "led"
    const char *title;  // what it drives: "telephone channel (FxoChannel)"
    const StateMap<Owner> *states;
    size_t state_count;
    const char *const *initial;  // the states an object may start in, then null
};

// The row of `map` for binding `index` of `state`, or null when the map has no such row or
// the row does not name the binding's event and handler.
template <class Owner>
const HandlerMap<Owner> *machine_map_row(const StateMap<Owner> &state, size_t index) {
    const HandlerMap<Owner> *row = state.handlers;
    for (size_t i = 0; i < index; ++i, ++row)
        if (row->event == nullptr) return nullptr;
    const EventBinding<Owner> &binding = state.table[index];
    if (row->event == nullptr || binding.event == nullptr) return nullptr;
    if (!event_name_equal(row->event, binding.event) || row->handler != binding.handler)
        return nullptr;
    return row;
}
