// A state machine as ata-tool draws it: its states, and for each binding of each state's
// table the event, the handler's name and the states it may load.  Made from the machine's
// own tables and its map (core/machine_map.h).
//
// A state is one table: two tables loaded under one state name are two states, told apart by
// their table names.
#pragma once

#include <string>
#include <vector>

#include "core/machine_map.h"

struct PictureBinding {
    std::string event;
    std::string handler;               // "?" when the map has no row for the binding
    std::vector<std::string> targets;  // the tables (PictureState::table) it may load
};

struct PictureState {
    std::string name;   // the state name the table is loaded with
    std::string table;  // the table's name: unique in the machine
    // The name, followed by the table's in parentheses when another table has the same name.
    std::string shown;
    bool initial = false;
    std::vector<PictureBinding> bindings;
};

struct MachinePicture {
    std::string name;
    std::string title;
    std::vector<PictureState> states;
};

// The state of `machine` whose table is `table`, or null.
const PictureState *picture_state(const MachinePicture &machine, const std::string &table);

// Sets each state's `shown` name.
void name_picture_states(MachinePicture &machine);

// The picture of one machine: every binding of every state's table, in the table's order.
template <class Owner>
MachinePicture picture_of(const MachineMap<Owner> &map) {
    MachinePicture picture{map.name, map.title, {}};
    for (size_t s = 0; s < map.state_count; ++s) {
        const StateMap<Owner> &state = map.states[s];
        PictureState drawn{state.name, state.table_name, "", false, {}};
        for (const EventBinding<Owner> *const *initial = map.initial; *initial != nullptr;
             ++initial)
            if (*initial == state.table) drawn.initial = true;
        for (size_t i = 0; state.table[i].event != nullptr; ++i) {
            PictureBinding binding{state.table[i].event, "?", {}};
            if (const HandlerMap<Owner> *row = machine_map_row(state, i)) {
                binding.handler = row->handler_name;
                for (const EventBinding<Owner> *target : row->targets) {
                    if (target == nullptr) continue;
                    const StateMap<Owner> *to = machine_map_state(map, target);
                    binding.targets.emplace_back(to != nullptr ? to->table_name : "?");
                }
            }
            drawn.bindings.push_back(std::move(binding));
        }
        picture.states.push_back(std::move(drawn));
    }
    name_picture_states(picture);
    return picture;
}

// Every machine of the daemon: the channel, the GSM module, the LED.
std::vector<MachinePicture> daemon_machines();

// The text form: one block per machine, a line per state with its name and its table's, one
// line per binding.
std::string machines_text(const std::vector<MachinePicture> &machines);
// The Graphviz form: one directed graph, one cluster per machine, a box per state with its
// name and its table's; an arrow per pair of states a handler leads between, labelled with a
// line per handler and the events bound to it; bindings that load nothing are listed in their
// state's box.
std::string machines_dot(const std::vector<MachinePicture> &machines);
