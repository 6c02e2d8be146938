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

ToolRun run_machines(std::vector<std::string> args) {
    return run_tool(machines_command, "machines", std::move(args));
}

// Every binding of every machine appears on a line of its state's block, with its arrows.
TEST(MachinesTool, TextListsEveryBindingUnderItsState) {
    const ToolRun run = run_machines({});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    size_t at = 0;
    for (const MachinePicture &machine : daemon_machines()) {
        while (at < lines.size() && lines[at].rfind(machine.name + ": ", 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << "no block for " << machine.name;
        for (const PictureState &state : machine.states) {
            ++at;
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at], "  " + state.name);
            for (const PictureBinding &binding : state.bindings) {
                ++at;
                ASSERT_LT(at, lines.size());
                std::string expected = binding.handler;
                if (!binding.targets.empty()) expected += " +-> " + binding.targets[0];
                EXPECT_TRUE(std::regex_search(
                    lines[at], std::regex("^    " + binding.event + " +" + expected)))
                    << lines[at];
            }
        }
    }
}

TEST(MachinesTool, ShowsTheMachinesNamedAndRefusesOthers) {
    const ToolRun led = run_machines({"led"});
    ASSERT_EQ(led.status, 0);
    EXPECT_EQ(led.out.rfind("led: line LED (LedIndicator), 3 states, starts in LED BLINKING "
                            "STATE or LED NO BLINKING STATE\n",
                            0),
              0u)
        << led.out;
    EXPECT_EQ(led.out.find("GSM"), std::string::npos);
    EXPECT_NE(led.out.find("    HookUp      led_blinking_hook_up       -> LED ON STATE\n"),
              std::string::npos)
        << led.out;

    const ToolRun two = run_machines({"--dot", "gsm", "channel"});
    ASSERT_EQ(two.status, 0);
    EXPECT_NE(two.out.find("\"gsm:GSM IDLE STATE\""), std::string::npos);
    EXPECT_NE(two.out.find("\"channel:FXO IDLE STATE\""), std::string::npos);
    EXPECT_EQ(two.out.find("\"led:"), std::string::npos);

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
    std::map<std::pair<std::string, std::string>, std::string> edges;  // label
    int clusters = 0;
};

std::string unquote(const std::string &text) {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Fails the test at the first line that is not a statement of the drawing's form.
DotGraph read_dot(const std::string &text) {
    static const std::string id = R"("(?:[^"\\]|\\.)*")";
    static const std::regex node("^ *(" + id + R"() \[(?:shape=point, )?label=()" + id +
                                 R"()\];$)");
    static const std::regex edge("^ *(" + id + ") -> (" + id + R"()(?: \[label=()" + id +
                                 R"()\])?;$)");
    static const std::regex setting(R"(^ *(rankdir=LR|label=)" + id +
                                    R"(|node \[.*\]|edge \[.*\]);$)");
    static const std::regex cluster(R"(^  subgraph cluster_[0-9]+ \{$)");
    DotGraph graph;
    std::istringstream in(text);
    std::string line;
    int depth = 0;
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
            EXPECT_TRUE(graph.nodes.insert(unquote(m[1])).second) << "node twice: " << line;
        } else if (std::regex_match(line, m, edge)) {
            EXPECT_TRUE(graph.nodes.count(unquote(m[1])) && graph.nodes.count(unquote(m[2])))
                << "an arrow between undeclared nodes: " << line;
            graph.edges[{unquote(m[1]), unquote(m[2])}] = m[3].matched ? unquote(m[3]) : "";
        } else {
            EXPECT_TRUE(std::regex_match(line, setting)) << "not a statement: " << line;
        }
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "unbalanced braces";
    return graph;
}

TEST(MachinesTool, DotHasOneClusterPerMachineAndAnArrowPerLoad) {
    const ToolRun run = run_machines({"--dot"});
    ASSERT_EQ(run.status, 0);
    const DotGraph graph = read_dot(run.out);
    const std::vector<MachinePicture> machines = daemon_machines();
    EXPECT_EQ(graph.clusters, static_cast<int>(machines.size()));
    for (const MachinePicture &machine : machines) {
        for (const PictureState &state : machine.states) {
            const std::string from = machine.name + ":" + state.name;
            EXPECT_TRUE(graph.nodes.count(from)) << from;
            if (state.initial) {
                EXPECT_TRUE(graph.edges.count({machine.name + ":start", from})) << from;
            }
            for (const PictureBinding &binding : state.bindings) {
                for (const std::string &target : binding.targets) {
                    const auto found = graph.edges.find({from, machine.name + ":" + target});
                    ASSERT_NE(found, graph.edges.end()) << from << " -> " << target;
                    EXPECT_NE(found->second.find(binding.event + ": " + binding.handler),
                              std::string::npos)
                        << found->second;
                }
            }
        }
    }
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where Graphviz is installed, it reads the drawing without a complaint.
TEST(MachinesTool, GraphvizDrawsTheDot) {
    if (std::system("command -v dot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Graphviz (dot) is not installed";
    char dir[] = "/tmp/ata-machines-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    std::ofstream(base + "/machines.dot") << run_machines({"--dot"}).out;
    const std::string command =
        "dot -Tsvg " + base + "/machines.dot -o " + base + "/machines.svg 2>" + base + "/dot.err";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(base + "/dot.err"), "");
    const std::string drawing = read_file(base + "/machines.svg");
    EXPECT_NE(drawing.find("</svg>"), std::string::npos);
    EXPECT_NE(drawing.find("GSM PRE IN CALL STATE"), std::string::npos);
    std::system(("rm -rf " + base).c_str());
}

}  // namespace
