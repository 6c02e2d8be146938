// ata-tool status [--root DIR] [--json]
//
// What an operator asks first: whether the daemon runs; the GSM module's state, signal,
// operator, SIM, model and restarts; who is on which line since when and how the last call
// ended; the group and SMS server links; the counters since the start; the watchdog value.
// Exit status 0 while the daemon runs, 3 when it does not, 1 for a broken status file.  The slow
// values come from the configuration store, the fast ones from the daemon's status file
// (daemon/status_file.h); both are read under the root, and reading changes nothing.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "commands.h"
#include "daemon/status_file.h"
#include "platform/paths.h"
#include "status_report.h"
#include "tool_root.h"

namespace {

constexpr const char *USAGE =
    "usage: ata-tool status [--root DIR] [--json]\n"
    "  --root DIR  the board's files under DIR (also ATA_ROOT=DIR; the option wins)\n"
    "  --json      one JSON object instead of the text\n"
    "exit status: 0 the daemon runs, 3 it does not, 1 a broken status file\n";

int usage_error(FILE *err, const char *what, const char *arg) {
    std::fprintf(err, "ata-tool status: %s '%s'\n%s", what, arg, USAGE);
    return 2;
}

bool is_directory(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int status_command(int argc, char **argv, FILE *out, FILE *err) {
    std::optional<std::string> root;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, out);
            return 0;
        }
        if (std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (std::strcmp(arg, "--root") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usage_error(err, "a value is missing after", arg);
            root = argv[++i];
        } else {
            return usage_error(err, "unknown argument", arg);
        }
    }
    RootScope scope(root);
    const std::string dir = root_path("/");
    if (!is_directory(dir)) {
        std::fprintf(err, "ata-tool status: %s is no directory\n", dir.c_str());
        return 1;
    }
    const StatusReport report = read_status_report(static_cast<int64_t>(std::time(nullptr)));
    if (json)
        print_status_json(out, report);
    else
        std::fputs(status_text(report).c_str(), out);
    if (report.file_broken)
        std::fprintf(err, "ata-tool status: %s is no status file of the daemon\n",
                     root_path(STATUS_FILE_PATH).c_str());
    return status_exit(report);
}
