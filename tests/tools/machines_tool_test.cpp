// ata-tool machines: the text and the Graphviz drawing of the daemon's state machines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "machine_picture.h"
#include "tool_run.h"

namespace {

// Runs ata-tool machines in-process and holds both of its renderings against the MachinePicture
// data from daemon_machines(), so the expectations follow the state tables instead of a copied
// listing. The text test walks the printed lines in step with the machines, states and bindings.
// For the drawing, read_dot() turns the output into a DotGraph, and arrow_names() then looks a
// binding up in one edge label. Toy tables, handed to machines_text() and machines_dot() directly,
// cover two tables under one state name, and a last test gives the drawing to Graphviz itself when
// it is installed.
ToolRun run_machines(std::vector<std::string> args) {
    return run_tool(machines_command, "machines", std::move(args));
}

// Puts a backslash before each character with a meaning in an ECMAScript pattern, so names and
// texts match literally: "LED (x)" becomes "LED \(x\)". In the replacement text "$&" stands for
// the matched character and the backslash before it is an ordinary one.
std::string regex_quoted(const std::string &text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Every binding of every machine appears on a line of its state's block, with its arrows (the
// further ones on lines of their own, "| STATE", when the line would be too long).
TEST(MachinesTool, TextListsEveryBindingUnderItsState) {
    const ToolRun run = run_machines({});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // A continuation line is glued back onto the line before it with the same " | " separator,
        // so the checks below see one line per binding, however the tool wrapped it.
        static const std::regex further(R"(^ +\| (.*)$)");
        std::smatch m;
        if (!lines.empty() && std::regex_match(line, m, further))
            lines.back() += " | " + m[1].str();
        else
            lines.push_back(line);
    }
    // The position only moves forward and is shared by all machines, so the blocks must be printed
    // in the order of daemon_machines(). Within a block each state and binding takes exactly the
    // next line; an extra or missing line shifts the rest and fails.
    size_t at = 0;
    for (const MachinePicture &machine : daemon_machines()) {
        while (at < lines.size() && lines[at].rfind(machine.name + ": ", 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << "no block for " << machine.name;
        for (const PictureState &state : machine.states) {
            ++at;
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at], "  " + state.name + " (" + state.table + ")");
            for (const PictureBinding &binding : state.bindings) {
                ++at;
                ASSERT_LT(at, lines.size());
                // The pattern must match the whole line, so a missing arrow, an extra one or a
                // changed order fails. With two targets A and B it reads "HANDLER +-> A \| B";
                // without targets the line must end right after the handler.
                std::string expected = regex_quoted(binding.handler);
                for (size_t i = 0; i < binding.targets.size(); ++i) {
                    // A target is given by its table, while the text prints the shown name, so it
                    // has to be looked up in the same machine.
                    const PictureState *target = picture_state(machine, binding.targets[i]);
                    ASSERT_NE(target, nullptr) << binding.targets[i];
                    expected += (i == 0 ? " +-> " : " \\| ") + regex_quoted(target->shown);
                }
                EXPECT_TRUE(std::regex_match(lines[at],
                                             std::regex("    " + binding.event + " +" + expected)))
                    << lines[at];
            }
        }
    }
}

TEST(MachinesTool, ShowsTheMachinesNamedAndRefusesOthers) {
    const ToolRun led = run_machines({"led"});
    ASSERT_EQ(led.status, 0);
    // Finding the text from the end with position 0 tests for a prefix: the result is 0 only when
    // the output starts with it.
    EXPECT_EQ(led.out.rfind("led: line LED (LedIndicator), 3 states, starts in LED BLINKING "
                            "STATE or LED NO BLINKING STATE\n",
                            0),
              0u)
        << led.out;
    EXPECT_EQ(led.out.find("GSM"), std::string::npos);
    EXPECT_NE(led.out.find("    HookUp      led_blinking_hook_up       -> LED ON STATE\n"),
              std::string::npos)
        << led.out;

    // Node names carry the machine as a prefix, so the drawing shows which machines were picked:
    // gsm and channel are there, and nothing of led is.
    const ToolRun two = run_machines({"--dot", "gsm", "channel"});
    ASSERT_EQ(two.status, 0);
    EXPECT_NE(two.out.find("\"gsm:gsm_idle_state\""), std::string::npos);
    EXPECT_NE(two.out.find("\"channel:fxo_idle_state\""), std::string::npos);
    EXPECT_EQ(two.out.find("\"led:"), std::string::npos);

    // An unknown machine and an unknown option both end with status 2, while asking for help
    // counts as success.
    const ToolRun unknown = run_machines({"fax"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no machine 'fax'"), std::string::npos);
    EXPECT_EQ(run_machines({"--svg"}).status, 2);
    EXPECT_EQ(run_machines({"--help"}).status, 0);
}

// The graph's statements, read the way Graphviz reads this subset: quoted identifiers,
// attribute lists, one statement per line.
struct DotGraph {
    std::set<std::string> nodes;
    // Kept with their escapes, because the tests tell "\n" from "\l", which unquote() would reduce
    // to plain letters.
    std::map<std::string, std::string> labels;                         // of the nodes, as written
    // Keyed by the two ends, so a pair of boxes has one entry here; its label has to name all the
    // bindings that lead from one to the other.
    std::map<std::pair<std::string, std::string>, std::string> edges;  // label, as written
    int clusters = 0;
};

std::string unquote(const std::string &text) {
    std::string out;
    // Runs from the character after the opening quote to the one before the closing quote. A
    // backslash is dropped and the character behind it taken as it is, so "a\"b" in quotes gives
    // a"b.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Fails the test at the first line that is not a statement of the drawing's form.
DotGraph read_dot(const std::string &text) {
    // A quoted string in which a backslash takes the next character with it, so an escaped quote
    // does not end the identifier.
    static const std::string id = R"("(?:[^"\\]|\\.)*")";
    // Group 1 is the name and group 2 the label, both with their quotes. The optional parts admit
    // the start point and the double border of a return box.
    static const std::regex node("^ *(" + id + R"() \[(?:shape=point, )?label=()" + id +
                                 R"()(?:, peripheries=2)?\];$)");
    static const std::regex edge("^ *(" + id + ") -> (" + id + R"()(?: \[label=()" + id +
                                 R"()\])?;$)");
    static const std::regex setting(R"(^ *(rankdir=LR|label=)" + id +
                                    R"(|node \[.*\]|edge \[.*\]);$)");
    static const std::regex cluster(R"(^  subgraph cluster_[0-9]+ \{$)");
    DotGraph graph;
    std::istringstream in(text);
    std::string line;
    int depth = 0;
    // ASSERT macros work only in functions that return void, so the checks here are EXPECTs and a
    // graph comes back even after a failed line.
    std::getline(in, line);
    EXPECT_EQ(line, "digraph ata_machines {");
    depth = 1;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, cluster)) {
            EXPECT_EQ(depth, 1) << "a cluster inside a cluster";
            ++depth;
            ++graph.clusters;
        } else if (line == "  }" || line == "}") {
            --depth;
        } else if (std::regex_match(line, m, node)) {
            // insert() reports false for a name already in the set, which catches two tables
            // sharing one box.
            EXPECT_TRUE(graph.nodes.insert(unquote(m[1])).second) << "node twice: " << line;
            graph.labels[unquote(m[1])] = m[2].str().substr(1, m[2].length() - 2);
        } else if (std::regex_match(line, m, edge)) {
            // Graphviz would silently create a box for an unknown name, so both ends must have
            // been declared on earlier lines.
            EXPECT_TRUE(graph.nodes.count(unquote(m[1])) && graph.nodes.count(unquote(m[2])))
                << "an arrow between undeclared nodes: " << line;
            // The label is optional, as on the arrow from a start point; it is then stored as an
            // empty string.
            graph.edges[{unquote(m[1]), unquote(m[2])}] =
                m[3].matched ? m[3].str().substr(1, m[3].length() - 2) : "";
        } else {
            EXPECT_TRUE(std::regex_match(line, setting)) << "not a statement: " << line;
        }
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "unbalanced braces";
    return graph;
}

// An arrow's label (as written) has the line "EVENT, ...: HANDLER\\l".
bool arrow_names(const std::string &label, const std::string &event, const std::string &handler) {
    // The leading ": " makes the handler match as a whole name, not as the tail of a longer one.
    const std::string end = ": " + handler;
    size_t start = 0;
    // Each label line ends with the two characters "\l", so the search resumes two further on;
    // text behind the last one is not looked at.
    for (size_t stop; (stop = label.find("\\l", start)) != std::string::npos; start = stop + 2) {
        const std::string line = label.substr(start, stop - start);
        if (line.size() < end.size() ||
            line.compare(line.size() - end.size(), end.size(), end) != 0)
            continue;
        // Commas on both sides make the event match as a whole. "Go, Wait" becomes ", Go, Wait,",
        // which contains ", Wait," but not ", Wai,".
        const std::string events = ", " + line.substr(0, line.size() - end.size()) + ",";
        if (events.find(", " + event + ",") != std::string::npos) return true;
    }
    return false;
}

TEST(MachinesTool, DotHasOneClusterPerMachineAndAnArrowPerLoad) {
    const ToolRun run = run_machines({"--dot"});
    ASSERT_EQ(run.status, 0);
    const DotGraph graph = read_dot(run.out);
    const std::vector<MachinePicture> machines = daemon_machines();
    EXPECT_EQ(graph.clusters, static_cast<int>(machines.size()));
    for (const MachinePicture &machine : machines) {
        for (const PictureState &state : machine.states) {
            const std::string from = machine.name + ":" + state.table;
            ASSERT_TRUE(graph.nodes.count(from)) << from;
            EXPECT_EQ(graph.labels.at(from).rfind(state.name + "\\n(" + state.table + ")\\n", 0),
                      0u)
                << graph.labels.at(from);
            // Only first states need an arrow from the machine's start point.
            if (state.initial) {
                EXPECT_TRUE(graph.edges.count({machine.name + ":start", from})) << from;
            }
            for (const PictureBinding &binding : state.bindings) {
                for (const std::string &target : binding.targets) {
                    // An arrow back to a first state ends at its second box.
                    std::string to = machine.name + ":" + target;
                    // A state that loads its own table keeps its arrow on its own box, even if it
                    // is a first state; only arrows from other states go to the return box.
                    if (target != state.table && picture_state(machine, target)->initial)
                        to += ":return";
                    const auto found = graph.edges.find({from, to});
                    ASSERT_NE(found, graph.edges.end()) << from << " -> " << to;
                    EXPECT_TRUE(arrow_names(found->second, binding.event, binding.handler))
                        << binding.event << ": " << binding.handler << " not in " << found->second;
                }
            }
        }
    }
}

// Two tables loaded under one state name are two states: each its own block and box, named by
// the state and the table, and the arrows tell which one they lead to.
struct Toy {
    StateMachine sm;
};

int toy_handler(Toy *, const char *, const char *) {
    return 0;
}

// The null row ends the table. The two tables have to be separate arrays, since the table and not
// the name tells the states apart.
const EventBinding<Toy> toy_first[] = {{"Go", toy_handler}, {nullptr, nullptr}};
const EventBinding<Toy> toy_second[] = {
    {"Go", toy_handler}, {"Wait", toy_handler}, {nullptr, nullptr}};
const HandlerMap<Toy> toy_first_rows[] = {{"Go", ATA_HANDLER(toy_handler), {toy_second}},
                                          {nullptr, nullptr, nullptr, {}}};
// "Go" can load either table, which gives one row with two arrows, one of them back to its own
// state. "Wait" loads none and so has no arrow to carry its name.
const HandlerMap<Toy> toy_second_rows[] = {
    {"Go", ATA_HANDLER(toy_handler), {toy_first, toy_second}},
    {"Wait", ATA_HANDLER(toy_handler), {}},
    {nullptr, nullptr, nullptr, {}}};
const StateMap<Toy> toy_states[] = {{"SAME STATE", ATA_TABLE(toy_first), toy_first_rows},
                                    {"SAME STATE", ATA_TABLE(toy_second), toy_second_rows}};
const EventBinding<Toy> *const toy_initial[] = {toy_first, nullptr};
// The 2 is the number of entries in toy_states, which has no null row at its end, unlike
// toy_initial.
const MachineMap<Toy> toy_map = {"toy", "two tables of one name (Toy)", toy_states, 2, toy_initial};

TEST(MachinesTool, TablesOfOneNameAreDrawnApart) {
    const std::vector<MachinePicture> toy = {picture_of(toy_map)};
    // Because the names are equal, each arrow shows its table in brackets; the led test above has
    // a unique name and prints it bare.
    EXPECT_EQ(machines_text(toy),
              "toy: two tables of one name (Toy), 2 states, starts in SAME STATE (toy_first)\n"
              "  SAME STATE (toy_first)\n"
              "    Go    toy_handler  -> SAME STATE (toy_second)\n"
              "  SAME STATE (toy_second)\n"
              "    Go    toy_handler  -> SAME STATE (toy_first) | SAME STATE (toy_second)\n"
              "    Wait  toy_handler\n");
    // "Wait" loads nothing, so it stands inside its state's box. The arrow back to toy_first ends
    // at the double-bordered return box, while toy_second points to itself.
    const std::string dot = machines_dot(toy);
    for (const char *statement : {
             R"("toy:toy_first" [label="SAME STATE\n(toy_first)\n"];)",
             R"("toy:toy_second" [label="SAME STATE\n(toy_second)\nWait: toy_handler\l"];)",
             R"("toy:toy_first:return" [label="SAME STATE\n(toy_first)\n", peripheries=2];)",
             R"("toy:start" -> "toy:toy_first";)",
             R"("toy:toy_first" -> "toy:toy_second" [label="Go: toy_handler\l"];)",
             R"("toy:toy_second" -> "toy:toy_first:return" [label="Go: toy_handler\l"];)",
             R"("toy:toy_second" -> "toy:toy_second" [label="Go: toy_handler\l"];)",
         })
        EXPECT_NE(dot.find(statement), std::string::npos) << statement << " not in\n" << dot;
}

std::string read_file(const std::string &path) {
    // A file that cannot be opened and an empty one both give an empty string.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where Graphviz is installed, it reads the drawing without a complaint.
TEST(MachinesTool, GraphvizDrawsTheDot) {
    if (std::system("command -v dot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Graphviz (dot) is not installed";
    // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/ata-machines-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    // The temporary stream is closed at the end of this statement, so the whole drawing is on disk
    // before dot starts.
    std::ofstream(base + "/machines.dot") << run_machines({"--dot"}).out;
    const std::string command =
        "dot -Tsvg " + base + "/machines.dot -o " + base + "/machines.svg 2>" + base + "/dot.err";
    // EXPECT and not ASSERT from here on, so a failure still reaches the removal of the folder
    // below.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(base + "/dot.err"), "");
    const std::string drawing = read_file(base + "/machines.svg");
    EXPECT_NE(drawing.find("</svg>"), std::string::npos);
    EXPECT_NE(drawing.find("GSM PRE IN CALL STATE"), std::string::npos);
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
