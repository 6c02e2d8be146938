// The Graphviz form of the machines.
#include <map>
#include <string>
#include <utility>

#include "machine_picture.h"

namespace {

// A double-quoted Graphviz string; a line feed in `text` becomes a left-justified line break.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\l";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string node_id(const MachinePicture &machine, const std::string &state) {
    return quoted(machine.name + ":" + state);
}

// The state's box: its name, then the bindings that load no state.
std::string node_label(const PictureState &state) {
    std::string label = state.name + "\n";
    for (const PictureBinding &binding : state.bindings)
        if (binding.targets.empty()) label += binding.event + ": " + binding.handler + "\n";
    return label;
}

void add_cluster(std::string &out, const MachinePicture &machine, size_t index) {
    out += "  subgraph cluster_" + std::to_string(index) + " {\n";
    out += "    label=" + quoted(machine.name + ": " + machine.title) + ";\n";
    const std::string start = quoted(machine.name + ":start");
    out += "    " + start + " [shape=point, label=\"\"];\n";
    for (const PictureState &state : machine.states) {
        out +=
            "    " + node_id(machine, state.name) + " [label=" + quoted(node_label(state)) + "];\n";
        if (state.initial) out += "    " + start + " -> " + node_id(machine, state.name) + ";\n";
    }
    // One arrow per pair of states, labelled with every binding that takes it.
    std::map<std::pair<std::string, std::string>, std::string> arrows;
    for (const PictureState &state : machine.states)
        for (const PictureBinding &binding : state.bindings)
            for (const std::string &target : binding.targets)
                arrows[{state.name, target}] += binding.event + ": " + binding.handler + "\n";
    for (const auto &[ends, label] : arrows) {
        out += "    " + node_id(machine, ends.first) + " -> " + node_id(machine, ends.second) +
               " [label=" + quoted(label) + "];\n";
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
