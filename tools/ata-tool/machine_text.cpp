// The text form of the machines.
#include <algorithm>
#include <string>
#include <vector>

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
        names += state.shown;
    }
    return names;
}

// A line longer than this has each further state a binding may load on a line of its own.
constexpr size_t LINE_WIDTH = 100;

// " -> A | B", or " -> A" and "| B" under it when that is too long for a line `indent` wide.
std::string targets_text(const MachinePicture &machine, const PictureBinding &binding,
                         size_t indent) {
    std::vector<std::string> names;
    size_t length = indent + 3;
    for (const std::string &table : binding.targets) {
        const PictureState *target = picture_state(machine, table);
        names.push_back(target != nullptr ? target->shown : "?");
        length += names.back().size() + 3;
    }
    const std::string between =
        length > LINE_WIDTH ? "\n" + std::string(indent + 1, ' ') + "| " : " | ";
    std::string text = "-> " + names[0];
    for (size_t i = 1; i < names.size(); ++i) text += between + names[i];
    return text;
}

// The state's name and its table's, then one line per binding with the states it may load.
void add_state(std::string &out, const MachinePicture &machine, const PictureState &state,
               size_t event_width, size_t handler_width) {
    out += "  " + state.name + " (" + state.table + ")\n";
    for (const PictureBinding &binding : state.bindings) {
        std::string line = "    " + padded(binding.event, event_width);
        if (binding.targets.empty()) {
            line += binding.handler;
        } else {
            line += padded(binding.handler, handler_width);
            line += targets_text(machine, binding, line.size());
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
            add_state(out, machine, state, event_width, handler_width);
    }
    return out;
}
