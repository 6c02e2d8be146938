// The one-screen text of "ata-tool status".
#include <cstdio>

#include "status_report.h"
#include "time_text.h"

namespace {

const std::string UNKNOWN = "-";

// Turns an empty optional into the dash, while a value that is present but empty stays an empty
// string.
std::string or_unknown(const std::optional<std::string> &value) {
    return value ? *value : UNKNOWN;
}

std::string row(const char *label, const std::string &value) {
    // Only the label passes through the fixed buffer; the value is appended as a string, so its
    // length is not limited here. Two spaces plus a label padded to 14 put the value at column 16,
    // in line with the "daemon" and "watchdog" rows of status_text.
    char text[64];
    std::snprintf(text, sizeof text, "  %-14s", label);
    return text + value + "\n";
}

std::string at_and_ago(const StatusReport &r, const std::optional<int64_t> &time) {
    if (!time) return UNKNOWN;
    return time_text(*time) + " (" + length_text(r.now - *time) + " ago)";
}

std::string daemon_text(const StatusReport &r) {
    if (r.file_broken) return "unknown: the status file is broken (no process id)";
    if (r.running)
        return "running, pid " + std::to_string(r.pid) + ", since " + at_and_ago(r, r.started);
    if (r.file_found)
        return "not running (its status file, of pid " + std::to_string(r.pid) +
               ", was left behind)";
    return "not running";
}

std::string signal_text(const ModuleReport &module) {
    if (!module.signal) return UNKNOWN;
    const SignalReport &s = *module.signal;
    if (!s.dbm) return "unknown (99)";
    return std::to_string(s.csq) + " (" + std::to_string(*s.dbm) + " dBm, " +
           std::to_string(s.percent.value_or(0)) + " %)";
}

std::string port_text(const ModuleReport &module) {
    if (!module.port_open) return UNKNOWN;
    if (!*module.port_open) return "not open";
    return module.present.value_or(false) ? "open, the module answers" : "open, no answer yet";
}

std::string module_text(const StatusReport &r) {
    const ModuleReport &module = r.module;
    std::string state = or_unknown(module.state);
    if (!module.state && module.registered)
        state = *module.registered ? "last known registered" : "last known not registered";
    std::string out = "GSM module      " + state + "\n";
    out += row("serial port", port_text(module));
    out += row("signal", signal_text(module));
    std::string oper = or_unknown(module.operator_name);
    if (module.operator_code) oper += " (" + *module.operator_code + ")";
    out += row("operator", oper);
    out += row("SIM", or_unknown(module.sim));
    out += row("model", or_unknown(module.model));
    std::string restarts = at_and_ago(r, module.started);
    if (module.restarts)
        restarts += "; restarts since the start: " + std::to_string(*module.restarts);
    out += row("powered up", restarts);
    return out;
}

std::string agent_text(const LineReport &line) {
    if (line.agent_logged_in) return *line.agent_logged_in ? "logged in" : "logged out";
    return line.registration ? "last " + *line.registration : UNKNOWN;
}

std::string call_text(const LineReport &line) {
    if (line.call) {
        const bool from_gsm = line.call->direction == "gsm-to-voip";
        const std::string gsm = or_unknown(line.call->gsm_number);
        const std::string voip = or_unknown(line.call->voip_number);
        return from_gsm ? "GSM " + gsm + " -> VoIP " + voip : "VoIP " + voip + " -> GSM " + gsm;
    }
    if (line.last_end) return "last call: " + or_unknown(line.last_reason);
    return "";
}

std::string lines_text(const StatusReport &r) {
    std::string out =
        "lines\n  line  state                  since                agent       call\n";
    for (const LineReport &line : r.lines) {
        char text[160];
        std::snprintf(text, sizeof text, "  %-4d  %-21s  %-19s  %-10s  ", line.line,
                      or_unknown(line.state).c_str(),
                      line.since ? time_text(*line.since).c_str() : UNKNOWN.c_str(),
                      agent_text(line).c_str());
        out += text + call_text(line) + "\n";
    }
    if (r.lines.empty()) out += "  (none)\n";
    return out;
}

std::string group_text(const GroupReport &group) {
    if (!group.role || *group.role == "off")
        return row("group", "off: " + or_unknown(group.reason));
    if (*group.role == "client")
        return row("group", "client, server " + (group.server ? *group.server : "not found yet"));
    if (*group.role != "server") return row("group", *group.role);
    std::string out =
        row("group", "server, " + std::to_string(group.member_count.value_or(0)) + " members");
    for (const MemberReport &member : group.members)
        out += row("  member", member.number + (member.state == 0 ? ", idle" : ", in use") +
                                   (member.forward_target ? ", forward target" : ""));
    if (group.forwarded_to) out += row("  forwarded to", *group.forwarded_to);
    return out;
}

std::string sms_text(const SmsServerReport &sms) {
    if (sms.state == "off") return "off: " + or_unknown(sms.reason);
    std::string text = sms.state + " with " + or_unknown(sms.server) + ", " +
                       std::to_string(sms.sends.value_or(0)) + " messages being sent";
    if (sms.busy.value_or(false)) text += ", one at the module";
    return text;
}

std::string counts_text(const StatusReport &r) {
    const CountsReport &c = r.counts;
    if (!r.running) return row("since start", UNKNOWN);
    std::string calls;
    for (const auto &[outcome, count] : c.calls) {
        if (!calls.empty()) calls += ", ";
        calls += std::to_string(count) + " " + outcome;
    }
    auto n = [](const std::optional<int64_t> &v) { return v ? std::to_string(*v) : UNKNOWN; };
    std::string out = row("calls", calls.empty() ? UNKNOWN : calls);
    out += row("SMS", n(c.sms_received) + " received, " + n(c.sms_sent) + " sent, " +
                          n(c.sms_failed) + " failed");
    out += row("refused", n(c.refused_strangers) + " datagrams from strangers, " +
                              n(c.refused_malformed) + " malformed");
    return out;
}

}  // namespace

std::string status_text(const StatusReport &r) {
    std::string out = "ata status under " + r.root + "\n";
    out += "daemon          " + daemon_text(r) + "\n";
    out += module_text(r);
    out += lines_text(r);
    out += "links\n";
    out += group_text(r.group);
    out += row("SMS server", sms_text(r.sms));
    out += "counters\n" + counts_text(r);
    out += "watchdog        " + (r.watchdog_ms ? std::to_string(*r.watchdog_ms) + " ms" : UNKNOWN) +
           "\n";
    return out;
}
