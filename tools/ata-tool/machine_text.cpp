// The text form of the machines.
#include <algorithm>
#include <string>

#include "machine_picture.h"

namespace {

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string initial_states(const MachinePicture &machine) {
    std::string names;
    for (const PictureState &state : machine.states) {
        if (!state.initial) continue;
        if (!names.empty()) names += " or ";
        names += state.name;
    }
    return names;
}

void add_state(std::string &out, const PictureState &state, size_t event_width,
               size_t handler_width) {
    out += "  " + state.name + "\n";
    for (const PictureBinding &binding : state.bindings) {
        std::string line = "    " + padded(binding.event, event_width);
        if (binding.targets.empty()) {
            line += binding.handler;
        } else {
            line += padded(binding.handler, handler_width) + "->";
            for (size_t i = 0; i < binding.targets.size(); ++i)
                line += (i == 0 ? " " : " | ") + binding.targets[i];
        }
        out += line + "\n";
    }
}

}  // namespace

std::string machines_text(const std::vector<MachinePicture> &machines) {
    std::string out;
    for (const MachinePicture &machine : machines) {
        if (!out.empty()) out += "\n";
        out += machine.name + ": " + machine.title + ", " + std::to_string(machine.states.size()) +
               " states, starts in " + initial_states(machine) + "\n";
        size_t event_width = 0;
        size_t handler_width = 0;
        for (const PictureState &state : machine.states) {
            for (const PictureBinding &binding : state.bindings) {
                event_width = std::max(event_width, binding.event.size() + 2);
                handler_width = std::max(handler_width, binding.handler.size() + 2);
            }
        }
        for (const PictureState &state : machine.states)
            add_state(out, state, event_width, handler_width);
    }
    return out;
}
