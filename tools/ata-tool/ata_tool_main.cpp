// ata-tool: runs one of the daemon's engines offline, shows the running daemon's status, and
// draws its state machines.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/options.h"

namespace {

// Dispatches the first command-line word to a handler through one table, which also supplies the
// help text, so a new row is both runnable and listed. The help and version options are tested
// before the table is searched. A handler's return value becomes the exit status, while a missing
// or unknown command prints the usage on stderr and gives 2.
struct Subcommand {
    const char *name;
    int (*run)(int argc, char **argv, FILE *out, FILE *err);
    const char *summary;
};

constexpr Subcommand subcommands[] = {
    {"dialplan", dialplan_command, "match digits against a line's dial plan"},
    {"pdu", pdu_command, "decode or encode SMS PDUs"},
    {"dtmf", dtmf_command, "detect DTMF keys in a raw A-law recording"},
    {"status", status_command, "what the daemon and its GSM module are doing now"},
    {"calls", calls_command, "the daemon's last calls and how they ended"},
    {"config", config_command, "check: every setting the daemon would not take as meant"},
    {"machines", machines_command, "draw the state machines from their tables"},
};

void print_usage(FILE *out) {
    std::fprintf(
        out,
        "usage: ata-tool <command> [options]\n       ata-tool --help | --version\n\ncommands:\n");
    // The name is padded to 9 columns; a longer one would push its summary out of line.
    for (const Subcommand &command : subcommands)
        std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_usage(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("ata-tool %s\n", platform_version());
        return 0;
    }
    // The handler gets its own name as argv[0]: "ata-tool calls --json" has argc 3 here and argc 2
    // there.
    for (const Subcommand &command : subcommands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 1, argv + 1, stdout, stderr);
    std::fprintf(stderr, "ata-tool: unknown command '%s'\n", argv[1]);
    print_usage(stderr);
    return 2;
}
