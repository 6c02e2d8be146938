// A state machine as ata-tool draws it: its states, and for each binding of each state's
// table the event, the handler's name and the states it may load.  Made from the machine's
// own tables and its map (core/machine_map.h).
#pragma once

#include <string>
#include <vector>

#include "core/machine_map.h"

struct PictureBinding {
    std::string event;
    std::string handler;  // "?" when the map has no row for the binding
    std::vector<std::string> targets;
};

struct PictureState {
    std::string name;
    bool initial = false;
    std::vector<PictureBinding> bindings;
};

struct MachinePicture {
    std::string name;
    std::string title;
    std::vector<PictureState> states;
};

// The picture of one machine: every binding of every state's table, in the table's order.
template <class Owner>
MachinePicture picture_of(const MachineMap<Owner> &map) {
    MachinePicture picture{map.name, map.title, {}};
    for (size_t s = 0; s < map.state_count; ++s) {
        const StateMap<Owner> &state = map.states[s];
        PictureState shown{state.name, false, {}};
        for (const char *const *initial = map.initial; *initial != nullptr; ++initial)
            if (std::string(*initial) == state.name) shown.initial = true;
        for (size_t i = 0; state.table[i].event != nullptr; ++i) {
            PictureBinding binding{state.table[i].event, "?", {}};
            if (const HandlerMap<Owner> *row = machine_map_row(state, i)) {
                binding.handler = row->handler_name;
                for (const char *target : row->targets)
                    if (target != nullptr) binding.targets.emplace_back(target);
            }
            shown.bindings.push_back(std::move(binding));
        }
        picture.states.push_back(std::move(shown));
    }
    return picture;
}

// Every machine of the daemon: the channel, the GSM module, the LED.
std::vector<MachinePicture> daemon_machines();

// The text form: one block per machine, one line per binding.
std::string machines_text(const std::vector<MachinePicture> &machines);
// The Graphviz form: one directed graph, one cluster per machine; an arrow per state a
// handler may load, labelled with the events and handlers; bindings that load nothing are
// listed in their state's box.
std::string machines_dot(const std::vector<MachinePicture> &machines);
