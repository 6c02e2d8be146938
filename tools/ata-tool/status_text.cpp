// The one-screen text of "ata-tool status".
#include <cstdio>

#include "status_report.h"

namespace {

const std::string UNKNOWN = "-";

// Turns an empty optional into the dash, while a value that is present but empty stays an empty
// string.
std::string or_unknown(const std::optional<std::string> &value) {
    return value ? *value : UNKNOWN;
}

std::string hook_text(const std::optional<bool> &off_hook) {
    // Three outcomes: a missing value must not be read as "on hook", so it is tested before the
    // bool itself.
    if (!off_hook) return UNKNOWN;
    return *off_hook ? "off hook" : "on hook";
}

std::string row(const char *label, const std::string &value) {
    // Only the label passes through the fixed buffer; the value is appended as a string, so its
    // length is not limited here. Two spaces plus a label padded to 14 put the value at column 16,
    // in line with the "daemon" and "watchdog" rows of status_text.
    char text[64];
    std::snprintf(text, sizeof text, "  %-14s", label);
    return text + value + "\n";
}

std::string daemon_text(const StatusReport &r) {
    // The order matters: a running daemon normally has a status file too, so file_found means a
    // leftover file only once running is ruled out.
    if (r.running) return "running, pid " + std::to_string(r.pid);
    if (r.file_found) return "not running (status file of pid " + std::to_string(r.pid) + " left)";
    return "not running";
}

std::string lines_text(const StatusReport &r) {
    // The heading is spaced by hand to match the widths in the format below (4, 7, 8, 8, two
    // spaces between); change both together.
    std::string out = "lines\n  line  login    hook      agent     call state\n";
    for (const LineReport &line : r.lines) {
        char text[160];
        std::string state = or_unknown(line.state);
        if (line.ringing.value_or(false)) state += " (GSM ringing)";
        std::snprintf(text, sizeof text, "  %-4d  %-7s  %-8s  %-8s  %s\n", line.line,
                      or_unknown(line.login).c_str(), hook_text(line.off_hook).c_str(),
                      hook_text(line.agent_off_hook).c_str(), state.c_str());
        out += text;
    }
    if (r.lines.empty()) out += "  (none)\n";
    return out;
}

std::string gsm_text(const StatusReport &r) {
    std::string out = "GSM module\n";
    out += row("state", or_unknown(r.gsm_state));
    out += row("registration", or_unknown(r.registration));
    out += row("signal", or_unknown(r.signal));
    out += row("operator", or_unknown(r.oper));
    out += row("SIM", or_unknown(r.sim));
    out += row("model", or_unknown(r.model));
    out += row("AT queue", r.queue ? std::to_string(*r.queue) + " waiting" : UNKNOWN);
    return out;
}

std::string group_text(const StatusReport &r) {
    // Without a mode from the daemon the configured value is shown instead, marked "configured" so
    // that it is not taken for a live state.
    if (!r.group_mode) return r.group_configured ? "configured " + *r.group_configured : "off";
    if (*r.group_mode == "server") {
        std::string text = "server, " + std::to_string(r.group_members.value_or(0)) + " members";
        if (r.group_forwarded) text += ", line forwarded to " + *r.group_forwarded;
        return text;
    }
    if (*r.group_mode == "client")
        return "client, server " + (r.group_server ? *r.group_server : "not found yet");
    // Other modes, such as "off", are printed as they came.
    return *r.group_mode;
}

std::string sms_text(const StatusReport &r) {
    // Running is tested first because a missing sms_server has two meanings: with a daemon the
    // client is off, even if SMS_SERVER is configured; without one nothing is known, so the
    // configuration is shown.
    if (!r.running) return r.sms_configured ? "configured " + *r.sms_configured : "off";
    if (!r.sms_server) return "off";
    std::string text =
        *r.sms_server + ", " + std::to_string(r.sms_sends.value_or(0)) + " messages being sent";
    if (r.sms_busy.value_or(false)) text += ", one at the module";
    return text;
}

}  // namespace

std::string status_text(const StatusReport &r) {
    std::string out = "ata status under " + r.root + "\n";
    out += "daemon          " + daemon_text(r) + "\n";
    out += lines_text(r);
    out += gsm_text(r);
    out += "links\n";
    out += row("group", group_text(r));
    out += row("SMS server", sms_text(r));
    out += "watchdog        " + or_unknown(r.watchdog) + "\n";
    return out;
}
