// ata-tool machines [--dot] [MACHINE...]
//
// Draws the daemon's state machines from their own tables: every state, every event it
// binds with its handler, and the states each handler may load.  Text, or Graphviz with
// --dot ("ata-tool machines --dot | dot -Tsvg > machines.svg").
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "machine_picture.h"

namespace {

constexpr const char *USAGE =
    "usage: ata-tool machines [--dot] [MACHINE...]\n"
    "  MACHINE  channel, gsm or led; all of them when none is named\n"
    "  --dot    Graphviz instead of text (pipe it to \"dot -Tsvg\")\n";

}  // namespace

int machines_command(int argc, char **argv, FILE *out, FILE *err) {
    bool dot = false;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, out);
            return 0;
        }
        if (std::strcmp(argv[i], "--dot") == 0) {
            dot = true;
        } else if (argv[i][0] == '-') {
            std::fprintf(err, "ata-tool machines: unknown option '%s'\n%s", argv[i], USAGE);
            return 2;
        } else {
            wanted.emplace_back(argv[i]);
        }
    }
    std::vector<MachinePicture> machines = daemon_machines();
    if (!wanted.empty()) {
        std::vector<MachinePicture> chosen;
        for (const std::string &name : wanted) {
            bool found = false;
            for (const MachinePicture &machine : machines) {
                if (machine.name != name) continue;
                chosen.push_back(machine);
                found = true;
            }
            if (!found) {
                std::fprintf(err, "ata-tool machines: no machine '%s'\n%s", name.c_str(), USAGE);
                return 2;
            }
        }
        machines = std::move(chosen);
    }
    const std::string text = dot ? machines_dot(machines) : machines_text(machines);
    std::fputs(text.c_str(), out);
    return 0;
}
