// The Graphviz form of the machines.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "machine_picture.h"

namespace {

// `text` inside a double-quoted Graphviz string.
std::string escaped(const std::string &text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string quoted(const std::string &text) {
    return "\"" + escaped(text) + "\"";
}

// A line of a label: "\n" ends a centred line, "\l" a left-justified one.
std::string centred_line(const std::string &text) {
    return escaped(text) + "\\n";
}
std::string left_line(const std::string &text) {
    return escaped(text) + "\\l";
}

std::string node_id(const MachinePicture &machine, const std::string &table) {
    return quoted(machine.name + ":" + table);
}

// The arrows from other states back to a first state end at a second box of it, drawn at the
// far side with a double border, so that the drawing reads from the start to the ends.
std::string return_id(const MachinePicture &machine, const std::string &table) {
    return quoted(machine.name + ":" + table + ":return");
}

bool is_return(const MachinePicture &machine, const std::string &from, const std::string &to) {
    const PictureState *target = picture_state(machine, to);
    return from != to && target != nullptr && target->initial;
}

// The state's box: its name and its table's, then the bindings that load no state.
std::string node_label(const PictureState &state) {
    std::string label = centred_line(state.name) + centred_line("(" + state.table + ")");
    for (const PictureBinding &binding : state.bindings)
        if (binding.targets.empty()) label += left_line(binding.event + ": " + binding.handler);
    return "\"" + label + "\"";
}

// The bindings of one arrow: for each handler, the events bound to it, in table order.
using ArrowBindings = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct Arrow {
    std::string from;
    std::string to;
    ArrowBindings bindings;
};

void add_binding(ArrowBindings &bindings, const PictureBinding &binding) {
    for (auto &[handler, events] : bindings) {
        if (handler != binding.handler) continue;
        events.push_back(binding.event);
        return;
    }
    bindings.push_back({binding.handler, {binding.event}});
}

// One line per handler: "GSMDropCall, IPPINFO_IDLE: fxo_drop_call".
std::string arrow_label(const ArrowBindings &bindings) {
    std::string label;
    for (const auto &[handler, events] : bindings) {
        std::string line;
        for (const std::string &event : events) line += (line.empty() ? "" : ", ") + event;
        label += left_line(line + ": " + handler);
    }
    return "\"" + label + "\"";
}

// One arrow per pair of states, labelled with every binding that takes it; in the order of
// the states and their bindings, which Graphviz follows where the ranks leave it a choice.
std::vector<Arrow> arrows_of(const MachinePicture &machine) {
    std::vector<Arrow> arrows;
    std::map<std::pair<std::string, std::string>, size_t> index;
    for (const PictureState &state : machine.states) {
        for (const PictureBinding &binding : state.bindings) {
            for (const std::string &target : binding.targets) {
                const auto [at, added] = index.insert({{state.table, target}, arrows.size()});
                if (added) arrows.push_back({state.table, target, {}});
                add_binding(arrows[at->second].bindings, binding);
            }
        }
    }
    return arrows;
}

void add_cluster(std::string &out, const MachinePicture &machine, size_t index) {
    out += "  subgraph cluster_" + std::to_string(index) + " {\n";
    out += "    label=" + quoted(machine.name + ": " + machine.title) + ";\n";
    const std::string start = quoted(machine.name + ":start");
    out += "    " + start + " [shape=point, label=\"\"];\n";
    for (const PictureState &state : machine.states) {
        out += "    " + node_id(machine, state.table) + " [label=" + node_label(state) + "];\n";
        if (state.initial) out += "    " + start + " -> " + node_id(machine, state.table) + ";\n";
    }
    const std::vector<Arrow> arrows = arrows_of(machine);
    std::map<std::string, bool> returned_to;
    for (const Arrow &arrow : arrows) {
        if (!is_return(machine, arrow.from, arrow.to) || returned_to[arrow.to]) continue;
        returned_to[arrow.to] = true;
        const PictureState &state = *picture_state(machine, arrow.to);
        out += "    " + return_id(machine, state.table) + " [label=\"" + centred_line(state.name) +
               centred_line("(" + state.table + ")") + "\", peripheries=2];\n";
    }
    for (const Arrow &arrow : arrows) {
        const std::string to = is_return(machine, arrow.from, arrow.to)
                                   ? return_id(machine, arrow.to)
                                   : node_id(machine, arrow.to);
        out += "    " + node_id(machine, arrow.from) + " -> " + to +
               " [label=" + arrow_label(arrow.bindings) + "];\n";
    }
    out += "  }\n";
}

}  // namespace

std::string machines_dot(const std::vector<MachinePicture> &machines) {
    std::string out = "digraph ata_machines {\n";
    out += "  rankdir=LR;\n";
    out += "  node [shape=box, style=rounded, fontname=\"Helvetica\", fontsize=10];\n";
    out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
    for (size_t i = 0; i < machines.size(); ++i) add_cluster(out, machines[i], i);
    out += "}\n";
    return out;
}
