// The map of a state machine, for drawing it ("ata-tool machines"): its state tables, and for
// each binding of each table the handler's name and the tables the handler may load.
//
// The events and the handlers are the state tables' own; what a table cannot say is its own
// name, the name of a handler and where it leads, so each machine keeps a constant map beside
// its tables:
//
//     const HandlerMap<LedIndicator> led_on_handlers[] = {
//         {"HookDown", ATA_HANDLER(led_return_to_blinking), {led_blinking_state}},
//         {nullptr, nullptr, nullptr, {}}};
//     ...
//     {LED_ON_STATE_NAME, ATA_TABLE(led_on_state), led_on_handlers},
//
// one row per binding, in the table's order.  ATA_HANDLER and ATA_TABLE give an address and
// its name from the same identifier, so the name cannot drift from the code.  A row's targets
// are the tables the handler loads: two tables may be loaded under one state name (a variant
// of a state with other bindings), so the table, not the name, tells the states apart.
//
// The machine's test (tests/support/machine_map_check.h) checks that every row names the event
// and the address of its binding, and runs every handler in every state with the engine's load
// observer on: a handler that loads a table its row does not list (or a table under another
// name than the map gives it), or a row listing a table that no run loads, fails the test.  A
// handler that loads nothing leaves `targets` empty.
#pragma once

#include <cstddef>

#include "core/state_machine.h"

// Most tables one handler may load.
constexpr size_t MACHINE_MAP_MAX_TARGETS = 5;

// A handler's address and its name, from one identifier.
#define ATA_HANDLER(function) function, #function
// A state table's address and its name, from one identifier.
#define ATA_TABLE(table) table, #table

template <class Owner>
struct HandlerMap {
    const char *event;
    int (*handler)(Owner *object, const char *event, const char *argument);
    const char *handler_name;
    const EventBinding<Owner> *targets[MACHINE_MAP_MAX_TARGETS];  // the unused ones null
};

template <class Owner>
struct StateMap {
    const char *name;  // the state name the table is loaded with
    const EventBinding<Owner> *table;
    const char *table_name;             // the table's identifier: unique in the machine
    const HandlerMap<Owner> *handlers;  // one row per binding of `table`, then a null event
};

template <class Owner>
struct MachineMap {
    const char *name;   // short name: "channel", "gsm", "led"
    const char *title;  // what it drives: "telephone channel (FxoChannel)"
    const StateMap<Owner> *states;
    size_t state_count;
    const EventBinding<Owner> *const *initial;  // the tables an object may start in, then null
};

// The state of `map` whose table is `table`, or null.
template <class Owner>
const StateMap<Owner> *machine_map_state(const MachineMap<Owner> &map,
                                         const EventBinding<Owner> *table) {
    for (size_t i = 0; i < map.state_count; ++i)
        if (map.states[i].table == table) return &map.states[i];
    return nullptr;
}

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
