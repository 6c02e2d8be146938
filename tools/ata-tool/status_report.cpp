// Gathering the status report: the store's keys and the daemon's status file.
#include "status_report.h"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "daemon/call_record.h"
#include "daemon/startup.h"
#include "daemon/status_file.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/paths.h"

namespace {

using Values = std::map<std::string, std::string>;

// Bounds the search in operator_code(), whatever count the store holds: indexes 0 to 64 at the
// most.
constexpr int OPERATORS_MAX = 64;

// Only a missing key gives nothing. A key stored with an empty value comes back as an empty
// string, unlike in text_of().
std::optional<std::string> stored(const std::string &key) {
    const char *value = getsyscfg(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string lower(std::string text) {
    // tolower() is defined for unsigned char values and EOF only, and a plain char above 0x7F may
    // be negative, hence the cast.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An empty value in the file means "none".
std::optional<std::string> text_of(const Values &values, const std::string &key) {
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// The text must be decimal digits with at most a minus sign before them, checked here ahead of the
// range: "12x", "+5" and " 5" all give nothing.
std::optional<int64_t> number_of(const Values &values, const std::string &key, int64_t min,
                                 int64_t max) {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    const std::string &text = found->second;
    // Twenty characters are enough for the longest int64_t, -9223372036854775808, sign included.
    if (text.empty() || text.size() > 20) return std::nullopt;
    size_t at = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits; the loop below would let it pass.
    if (at == text.size()) return std::nullopt;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const std::optional<int64_t> number = parse_config_number(text.c_str(), 10, min, max, nullptr);
    return number;
}

std::optional<int> int_of(const Values &values, const std::string &key, int min, int max) {
    const std::optional<int64_t> number = number_of(values, key, min, max);
    if (!number) return std::nullopt;
    // The bounds are ints themselves, so a number within them fits the cast.
    return static_cast<int>(*number);
}

// Only 0 and 1 are in range; a missing or malformed value is unknown, not false.
std::optional<bool> flag_of(const Values &values, const std::string &key) {
    const std::optional<int> number = int_of(values, key, 0, 1);
    if (!number) return std::nullopt;
    return *number != 0;
}

std::optional<int64_t> time_of(const Values &values, const std::string &key) {
    const std::optional<int64_t> time = number_of(values, key, 0, INT64_MAX);
    // A time of 0 stands for no time, so it is reported as unknown and not as the epoch.
    if (!time || *time == 0) return std::nullopt;
    return time;
}

// `found` tells a missing file from an empty one: an empty file is found but has no pid, which
// read_status_report() takes as broken.
std::string read_small_file(const std::string &path, bool *found) {
    std::ifstream in(path, std::ios::binary);
    *found = static_cast<bool>(in);
    if (!in) return {};
    std::string text;
    // The buffer sets the limit on what is read, so an oversized file is cut at twice
    // STATUS_FILE_MAX. A shorter file ends the read early, and gcount() then gives the length to
    // keep.
    text.resize(2 * STATUS_FILE_MAX);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool process_runs(int pid) {
    // kill() takes 0 and negative numbers as process groups, so they must not reach it.
    if (pid <= 0) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it
    // exists but may not be signalled by this user, so it counts as running.
    return kill(pid, 0) == 0 || errno == EPERM;
}

// The direction decides whether a call is in progress; numbers without one are dropped. The last
// call's end is read either way, so a line can show both.
void read_call(LineReport &line, const Values &live, const std::string &prefix) {
    const std::optional<std::string> direction = text_of(live, prefix + "direction");
    if (direction)
        line.call = CallNow{*direction, text_of(live, prefix + "gsm_number"),
                            text_of(live, prefix + "voip_number")};
    line.last_end = text_of(live, prefix + "last_end");
    line.last_reason = text_of(live, prefix + "last_reason");
}

void read_lines(StatusReport &report, const Values &live) {
    const bool from_daemon = report.running;
    const int configured =
        static_cast<int>(config_number("TELPORT", 0, 0, ATA_MAX_LINES, ATA_DEFAULT_LINES));
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        const std::string prefix = "line" + std::to_string(index) + ".";
        if (from_daemon ? live.count(prefix + "state") == 0 : index >= configured) continue;
        LineReport line;
        line.line = index;
        const std::optional<std::string> registration =
            stored("STATUS_LINE" + std::to_string(index));
        // The registration comes from the store, so it can be shown for a stopped daemon too.
        if (registration) line.registration = lower(*registration);
        line.state = text_of(live, prefix + "state");
        line.machine = text_of(live, prefix + "machine");
        line.off_hook = flag_of(live, prefix + "hook");
        line.agent_logged_in = flag_of(live, prefix + "login");
        line.agent_off_hook = flag_of(live, prefix + "agent");
        line.ringing = flag_of(live, prefix + "ringing");
        line.since = time_of(live, prefix + "since");
        read_call(line, live, prefix);
        report.lines.push_back(line);
    }
}

// The numeric code of the operator in use: the code listed with its name.
std::optional<std::string> operator_code(const std::string &name) {
    const std::optional<int> count = []() -> std::optional<int> {
        const std::optional<std::string> text = stored("GSM_OPER_C");
        if (!text) return std::nullopt;
        const std::optional<int64_t> n =
            parse_config_number(text->c_str(), 10, 0, OPERATORS_MAX, nullptr);
        if (!n) return std::nullopt;
        return static_cast<int>(*n);
    }();
    // The upper end is included: a count of 3 tries GSM_OPER0 to GSM_OPER3, and a missing or
    // unusable count still tries index 0. An index with no stored name compares unequal and does
    // not end the search.
    for (int index = 0; index <= count.value_or(0); ++index) {
        if (stored("GSM_OPER" + std::to_string(index)) == name)
            return stored("GSM_OPER_CODE" + std::to_string(index));
    }
    return std::nullopt;
}

// The port, states, start time and restarts come from the live values and are unknown when the
// daemon is stopped; the GSM_ keys come from the store and are read regardless.
void read_module(StatusReport &report, const Values &live) {
    ModuleReport &module = report.module;
    module.port_open = flag_of(live, "gsm.port");
    module.present = flag_of(live, "gsm.present");
    module.state = text_of(live, "gsm.state");
    module.machine = text_of(live, "gsm.machine");
    module.started = time_of(live, "gsm.started");
    module.restarts = int_of(live, "gsm.restarts", 0, INT32_MAX);
    // A stored status other than LOGIN gives false; without a stored status the field keeps its
    // initial value.
    if (const auto status = stored("GSM_STATUS")) module.registered = *status == "LOGIN";
    if (const auto model = stored("GSM_MODULE")) module.model = model_of(*model);
    if (const auto sim = stored("GSM_SIM")) module.sim = lower(*sim);
    if (const auto signal = stored("GSM_SIGNAL")) module.signal = signal_of(*signal);
    module.operator_name = stored("GSM_CUR_OPER");
    if (module.operator_name) module.operator_code = operator_code(*module.operator_name);
}

void read_group(StatusReport &report, const Values &live) {
    GroupReport &group = report.group;
    group.configured = stored("GROUP_MODE");
    group.role = text_of(live, "group.mode");
    // With the daemon stopped `live` is empty, so the role is missing and this branch is taken.
    // The reason from group_off_reason() comes first; a failed start or a stopped daemon is named
    // only when it gives none.
    if (!group.role || *group.role == "off") {
        group.reason = group_off_reason();
        if (!group.reason && report.running) group.reason = "it could not start (see the log)";
        if (!group.reason) group.reason = "the daemon does not run";
    }
    group.server = text_of(live, "group.server");
    group.forwarded_to = text_of(live, "group.forwarded");
    group.member_count = int_of(live, "group.members", 0, INT32_MAX);
    for (int k = 0; k < group.member_count.value_or(0); ++k) {
        const std::string prefix = "group.member" + std::to_string(k) + ".";
        const std::optional<std::string> number = text_of(live, prefix + "number");
        // Stops at the first member without a number, so a count far above the members listed does
        // not keep the loop going.
        if (!number) break;
        // An unknown state becomes 0, which the JSON form prints as "idle", and an unknown forward
        // flag becomes false.
        group.members.push_back(
            MemberReport{*number, int_of(live, prefix + "state", INT32_MIN, INT32_MAX).value_or(0),
                         flag_of(live, prefix + "forward").value_or(false)});
    }
}

void read_sms(StatusReport &report, const Values &live) {
    SmsServerReport &sms = report.sms;
    sms.server = text_of(live, "sms.server");
    // A server in the live values means that the client is up. Until the file says it was heard,
    // it is "registering", also when that flag is missing. Sends and busy are set only here.
    if (sms.server) {
        sms.state = flag_of(live, "sms.heard").value_or(false) ? "registered" : "registering";
        sms.sends = int_of(live, "sms.sends", 0, INT32_MAX);
        sms.busy = flag_of(live, "sms.busy");
        return;
    }
    sms.state = "off";
    sms.reason = sms_off_reason();
    if (!sms.reason && report.running) sms.reason = "the client could not start (see the log)";
    if (!sms.reason) sms.reason = "the daemon does not run";
}

void read_counts(StatusReport &report, const Values &live) {
    CountsReport &counts = report.counts;
    for (int outcome = 0; outcome < CALL_OUTCOMES; ++outcome) {
        const char *name = call_outcome_name(static_cast<CallOutcome>(outcome));
        const auto count = number_of(live, std::string("count.calls.") + name, 0, INT64_MAX);
        // This tests whether the count is present, not its value: a count of 0 is listed, a
        // missing one is left out.
        if (count) counts.calls[name] = *count;
    }
    counts.sms_received = number_of(live, "count.sms.received", 0, INT64_MAX);
    counts.sms_sent = number_of(live, "count.sms.sent", 0, INT64_MAX);
    counts.sms_failed = number_of(live, "count.sms.failed", 0, INT64_MAX);
    counts.refused_strangers = number_of(live, "count.refused.strangers", 0, INT64_MAX);
    counts.refused_malformed = number_of(live, "count.refused.malformed", 0, INT64_MAX);
}

}  // namespace

int status_exit(const StatusReport &report) {
    // Must come first: a broken file also leaves `running` false and would otherwise be reported
    // as a daemon that is not running.
    if (report.file_broken) return STATUS_BROKEN;
    return report.running ? STATUS_RUNNING : STATUS_NOT_RUNNING;
}

// The order matters: the file gives the pid, the pid gives `running`, and `running` selects the
// live values. The read_ helpers for lines, group and SMS also look at `running`, so it must be
// set before they are called.
StatusReport read_status_report(int64_t now) {
    StatusReport report;
    report.root = root_dir().empty() ? "/" : root_dir();
    report.now = now;
    const Values file =
        parse_status_file(read_small_file(root_path(STATUS_FILE_PATH), &report.file_found));
    const std::optional<int> pid = int_of(file, "pid", 1, INT32_MAX);
    // A file counts as broken when it yields no pid of 1 or more, whatever else it holds.
    report.file_broken = report.file_found && !pid;
    report.pid = pid.value_or(0);
    report.running = report.file_found && process_runs(report.pid);
    // The values of a daemon that is gone are not shown.
    const Values live = report.running ? file : Values{};
    report.started = time_of(live, "started");
    read_lines(report, live);
    read_module(report, live);
    read_group(report, live);
    read_sms(report, live);
    read_counts(report, live);
    // Read from the store, so it does not depend on the daemon running; a value that does not
    // parse leaves the field as it was.
    if (const auto watchdog = stored("WD_TIMER")) {
        const auto ms = parse_config_number(watchdog->c_str(), 10, 0, INT32_MAX, nullptr);
        if (ms) report.watchdog_ms = static_cast<int>(*ms);
    }
    return report;
}
