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

bool is_directory(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int status_command(int argc, char **argv, FILE *out, FILE *err) {
    ReportOptions options;
    const int status = read_report_options(argc, argv, "status", USAGE, options, out, err);
    if (status >= 0) return status;
    const bool json = options.json;
    RootScope scope(options.root);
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
