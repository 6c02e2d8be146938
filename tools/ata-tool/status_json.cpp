// The JSON object of "ata-tool status --json" (ata-tool(1) lists every member): the same
// values as the text, typed, null where a value is not known.
#include <cstdio>

#include "json_members.h"
#include "status_report.h"

namespace {

// An empty optional stays empty, so the member prints as null and not as 0.
std::optional<int64_t> as_number(const std::optional<int> &value) {
    if (!value) return std::nullopt;
    return *value;
}

void print_daemon(FILE *out, const StatusReport &r) {
    std::fputc('{', out);
    JsonMembers m(out);
    m.flag("running", r.running);
    // The report holds pid 0 when there is no usable file, and null is printed in its place. A
    // readable file left by a daemon that is gone still gives its pid, beside running false.
    m.number("pid", r.file_found && !r.file_broken ? std::optional<int64_t>(r.pid) : std::nullopt);
    m.number("started", r.started);
    // The order of the tests matters: a broken file has pid 0 and so never counts as running, and
    // without its own test before `running` it would be shown as "left behind".
    m.text("status_file", !r.file_found   ? "none"
                          : r.file_broken ? "broken"
                          : r.running     ? "current"
                                          : "left behind");
    std::fputc('}', out);
}

// `m` is the line's object, already open. The key goes through it so that the comma before "call"
// is right; the nested object gets a JsonMembers of its own, whose first member takes no comma.
void print_call(FILE *out, JsonMembers &m, const LineReport &line) {
    m.key("call");
    if (!line.call) {
        std::fputs("null", out);
        return;
    }
    std::fputc('{', out);
    JsonMembers call(out);
    call.text("direction", line.call->direction);
    call.text("gsm_number", line.call->gsm_number);
    call.text("voip_number", line.call->voip_number);
    std::fputc('}', out);
}

// The outcome decides whether there is a last call at all: without it the whole member is null and
// a reason alone is not printed.
void print_last_call(FILE *out, JsonMembers &m, const LineReport &line) {
    m.key("last_call");
    if (!line.last_end) {
        std::fputs("null", out);
        return;
    }
    std::fputc('{', out);
    JsonMembers last(out);
    last.text("outcome", line.last_end);
    last.text("reason", line.last_reason);
    std::fputc('}', out);
}

void print_line(FILE *out, const LineReport &line) {
    std::fputc('{', out);
    JsonMembers m(out);
    m.number("line", line.line);
    m.text("state", line.state);
    m.text("machine_state", line.machine);
    m.flag("off_hook", line.off_hook);
    m.flag("ringing", line.ringing);
    m.number("since", line.since);
    m.key("agent");
    std::fputc('{', out);
    JsonMembers agent(out);
    agent.flag("logged_in", line.agent_logged_in);
    agent.text("registration", line.registration);
    agent.flag("off_hook", line.agent_off_hook);
    std::fputc('}', out);
    // `m` remembers that it has written members, so the next key gets its comma after the agent's
    // closing brace.
    print_call(out, m, line);
    print_last_call(out, m, line);
    std::fputc('}', out);
}

void print_lines(FILE *out, const StatusReport &r) {
    std::fputc('[', out);
    for (size_t i = 0; i < r.lines.size(); ++i) {
        // Array elements have no name and so do not pass through key(); their commas are written
        // by hand. No lines give [].
        if (i > 0) std::fputc(',', out);
        print_line(out, r.lines[i]);
    }
    std::fputc(']', out);
}

void print_signal(FILE *out, JsonMembers &m, const ModuleReport &module) {
    m.key("signal");
    if (!module.signal) {
        std::fputs("null", out);
        return;
    }
    std::fputc('{', out);
    JsonMembers signal(out);
    signal.number("csq", module.signal->csq);
    signal.number("dbm", as_number(module.signal->dbm));
    signal.number("percent", as_number(module.signal->percent));
    std::fputc('}', out);
}

// The operator is an object even when its name and code are both unknown, with null inside,
// whereas the signal as a whole becomes null without a reading.
void print_module(FILE *out, const StatusReport &r) {
    const ModuleReport &module = r.module;
    std::fputc('{', out);
    JsonMembers m(out);
    m.flag("port_open", module.port_open);
    m.flag("present", module.present);
    m.text("state", module.state);
    m.text("machine_state", module.machine);
    m.flag("registered", module.registered);
    m.text("model", module.model);
    m.text("sim", module.sim);
    print_signal(out, m, module);
    m.key("operator");
    std::fputc('{', out);
    JsonMembers oper(out);
    oper.text("name", module.operator_name);
    oper.text("code", module.operator_code);
    std::fputc('}', out);
    m.number("last_restart", module.started);
    m.number("restarts", as_number(module.restarts));
    std::fputc('}', out);
}

void print_group(FILE *out, const GroupReport &group) {
    std::fputc('{', out);
    JsonMembers m(out);
    m.text("configured", group.configured);
    m.text("role", group.role);
    m.text("reason", group.reason);
    m.text("server", group.server);
    m.number("member_count", as_number(group.member_count));
    m.key("members");
    std::fputc('[', out);
    // The array holds the members that were read, which can be fewer than member_count:
    // read_group() stops at the first member without a number.
    for (size_t i = 0; i < group.members.size(); ++i) {
        const MemberReport &member = group.members[i];
        std::fputs(i == 0 ? "{" : ",{", out);
        JsonMembers shown(out);
        shown.text("number", member.number);
        // The value is a string in every case: 0 gives "idle", 1 gives "in use", and another state
        // such as 4 gives "4".
        shown.text("state", member.state == 0   ? "idle"
                            : member.state == 1 ? "in use"
                                                : std::to_string(member.state));
        shown.flag("forward_target", member.forward_target);
        std::fputc('}', out);
    }
    std::fputc(']', out);
    m.text("forwarded_to", group.forwarded_to);
    std::fputc('}', out);
}

void print_sms(FILE *out, const SmsServerReport &sms) {
    std::fputc('{', out);
    JsonMembers m(out);
    m.text("state", sms.state);
    m.text("reason", sms.reason);
    m.text("server", sms.server);
    m.number("sends", as_number(sms.sends));
    m.flag("busy", sms.busy);
    std::fputc('}', out);
}

// Each nested object has its own JsonMembers, since the comma state belongs to one object. The
// braces, keys and commas between them are in the literals.
void print_counts(FILE *out, const StatusReport &r) {
    const CountsReport &counts = r.counts;
    std::fputs("{\"calls\":{", out);
    JsonMembers calls(out);
    for (const auto &[outcome, count] : counts.calls) calls.number(outcome.c_str(), count);
    std::fputs("},\"sms\":{", out);
    JsonMembers sms(out);
    sms.number("received", counts.sms_received);
    sms.number("sent", counts.sms_sent);
    sms.number("failed", counts.sms_failed);
    std::fputs("},\"refused\":{", out);
    JsonMembers refused(out);
    refused.number("strangers", counts.refused_strangers);
    refused.number("malformed", counts.refused_malformed);
    // `rest` starts fresh and writes no comma before its first member, so the comma after the
    // "refused" object has to be in this literal: "refused":{...},"module_restarts":2.
    std::fputs("},", out);
    JsonMembers rest(out);
    rest.number("module_restarts", as_number(r.module.restarts));
    std::fputc('}', out);
}

}  // namespace

// Each key() here must be followed by the one helper that writes its value; nothing checks the
// pairing, and a key without a value, or a value without a key, makes the output invalid JSON. The
// helpers for these members open and close their own braces or brackets.
void print_status_json(FILE *out, const StatusReport &r) {
    std::fputc('{', out);
    JsonMembers top(out);
    top.text("root", r.root);
    top.key("daemon");
    print_daemon(out, r);
    top.key("module");
    print_module(out, r);
    top.key("lines");
    print_lines(out, r);
    top.key("group");
    print_group(out, r.group);
    top.key("sms_server");
    print_sms(out, r.sms);
    top.key("counters");
    print_counts(out, r);
    top.number("watchdog_ms", as_number(r.watchdog_ms));
    std::fputs("}\n", out);
}
