// Gathering the status report: the store's keys and the daemon's status file.
#include "status_report.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "daemon/startup.h"
#include "daemon/status_file.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/paths.h"

namespace {

using Values = std::map<std::string, std::string>;

// Unset becomes nullopt, but a stored empty string stays a known, empty value, unlike in text_of.
std::optional<std::string> stored(const char *key) {
    const char *value = getsyscfg(key);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> value_of(const Values &values, const std::string &key) {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

// An empty value in the file means "none".
std::optional<std::string> text_of(const Values &values, const std::string &key) {
    std::optional<std::string> text = value_of(values, key);
    if (text && text->empty()) return std::nullopt;
    return text;
}

// A missing key and a value that does not parse both come back unset. The bounds are ints, so a
// number within them survives the cast.
std::optional<int> number_of(const Values &values, const std::string &key, int min, int max) {
    const std::optional<std::string> text = value_of(values, key);
    if (!text) return std::nullopt;
    const std::optional<int64_t> number =
        parse_config_number(text->c_str(), 10, min, max, key.c_str());
    if (!number) return std::nullopt;
    return static_cast<int>(*number);
}

// The range 0 to 1 leaves any other number unset instead of taking it as true.
std::optional<bool> flag_of(const Values &values, const std::string &key) {
    const std::optional<int> number = number_of(values, key, 0, 1);
    if (!number) return std::nullopt;
    return *number != 0;
}

std::string read_small_file(const std::string &path, bool *found) {
    std::ifstream in(path, std::ios::binary);
    *found = static_cast<bool>(in);
    if (!in) return {};
    std::string text;
    // Reads at most twice STATUS_FILE_MAX, so an oversized file is cut there and not loaded whole.
    text.resize(2 * STATUS_FILE_MAX);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early; gcount tells how much arrived, and the
    // unused zero octets are dropped.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool process_runs(int pid) {
    // To kill, 0 and negative numbers mean process groups, so they must not reach it.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM also means it
    // exists, but belongs to another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Needs report.running to be set already, as it decides where the list of lines comes from.
void read_lines(StatusReport &report, const Values &live) {
    const bool from_daemon = report.running;
    const int configured =
        static_cast<int>(config_number("TELPORT", 0, 0, ATA_MAX_LINES, ATA_DEFAULT_LINES));
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        const std::string prefix = "line" + std::to_string(index) + ".";
        if (from_daemon ? live.count(prefix + "state") == 0 : index >= configured) continue;
        LineReport line;
        line.line = index;
        line.login = stored(("STATUS_LINE" + std::to_string(index)).c_str());
        line.state = text_of(live, prefix + "state");
        line.off_hook = flag_of(live, prefix + "hook");
        line.agent_off_hook = flag_of(live, prefix + "agent");
        line.ringing = flag_of(live, prefix + "ringing");
        // The store's login value wins; the daemon's flag only fills in when the store has none,
        // and if both are missing the login stays unset.
        if (!line.login) {
            const std::optional<bool> login = flag_of(live, prefix + "login");
            if (login) line.login = *login ? "LOGIN" : "LOGOUT";
        }
        report.lines.push_back(line);
    }
}

// The stored values are read even when the daemon is gone, so they may show beside an unset
// gsm_state and queue.
void read_gsm(StatusReport &report, const Values &live) {
    report.registration = stored("GSM_STATUS");
    report.signal = stored("GSM_SIGNAL");
    report.oper = stored("GSM_CUR_OPER");
    report.sim = stored("GSM_SIM");
    report.model = stored("GSM_MODULE");
    report.gsm_state = text_of(live, "gsm.state");
    report.queue = number_of(live, "gsm.queue", 0, INT32_MAX);
    report.watchdog = stored("WD_TIMER");
}

void read_links(StatusReport &report, const Values &live) {
    report.group_configured = stored("GROUP_MODE");
    report.group_mode = text_of(live, "group.mode");
    report.group_members = number_of(live, "group.members", 0, INT32_MAX);
    report.group_forwarded = text_of(live, "group.forwarded");
    report.group_server = text_of(live, "group.server");
    const std::optional<std::string> server = stored("SMS_SERVER");
    const std::optional<std::string> port = stored("SMS_PORT");
    // A port without a server is ignored; a server "host" with port "5000" gives "host:5000".
    if (server) report.sms_configured = port ? *server + ":" + *port : *server;
    report.sms_server = text_of(live, "sms.server");
    report.sms_sends = number_of(live, "sms.sends", 0, INT32_MAX);
    report.sms_busy = flag_of(live, "sms.busy");
}

}  // namespace

StatusReport read_status_report() {
    StatusReport report;
    report.root = root_dir().empty() ? "/" : root_dir();
    const Values file =
        parse_status_file(read_small_file(root_path(STATUS_FILE_PATH), &report.file_found));
    // A missing or unusable pid becomes 0, which process_runs refuses, so the daemon then counts
    // as not running.
    report.pid = number_of(file, "pid", 1, INT32_MAX).value_or(0);
    report.running = report.file_found && process_runs(report.pid);
    // The values of a daemon that is gone are not shown.
    const Values live = report.running ? file : Values{};
    read_lines(report, live);
    read_gsm(report, live);
    read_links(report, live);
    return report;
}
