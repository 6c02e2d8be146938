// ata-tool config check [--root DIR]
//
// Reads every setting the daemon reads, under the root, and prints one line per bad or
// contradictory value: the key, the value, what is wrong and what the daemon does instead
// (the line the daemon logs at level 2 when it starts).  Exit status 1 when a line was
// printed, 0 when every value is sound.
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "daemon/config_check.h"
#include "tool_root.h"

namespace {

constexpr const char *USAGE =
    "usage: ata-tool config check [--root DIR]\n"
    "  --root DIR  the board's files under DIR (also ATA_ROOT=DIR; the option wins)\n"
    "exit status: 0 every value is sound, 1 a value is not (one line each)\n";

int usage_error(FILE *err, const char *what, const char *arg) {
    std::fprintf(err, "ata-tool config: %s '%s'\n%s", what, arg, USAGE);
    return 2;
}

}  // namespace

int config_command(int argc, char **argv, FILE *out, FILE *err) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, out);
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "check") != 0)
        return usage_error(err, "expected check, not", argc < 2 ? "" : argv[1]);
    std::optional<std::string> root;
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, out);
            return 0;
        }
        if (std::strcmp(arg, "--root") != 0) return usage_error(err, "unknown argument", arg);
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return usage_error(err, "a value is missing after", arg);
        root = argv[++i];
    }
    RootScope scope(root);
    const std::vector<ConfigFault> faults = check_config();
    for (const ConfigFault &fault : faults)
        std::fprintf(out, "%s\n", config_fault_line(fault).c_str());
    return faults.empty() ? 0 : 1;
}
