// The status file's text (daemon/status_file.h) from a snapshot.
#include <arpa/inet.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "daemon/status_snapshot.h"

namespace {

// Appends to a bounded text; what does not fit is cut.
struct Text {
    char *buffer;
    size_t size;
    size_t length = 0;

    __attribute__((format(printf, 2, 3))) void add(const char *format, ...) {
        if (length + 1 >= size) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer + length, size - length, format, args);
        va_end(args);
        if (n < 0) return;
        length =
            static_cast<size_t>(n) < size - length ? length + static_cast<size_t>(n) : size - 1;
    }
};

const char *or_empty(const char *text) {
    return text != nullptr ? text : "";
}

void add_address(Text &text, const char *key, uint32_t ip, uint16_t port) {
    if (ip == 0 && port == 0) {
        text.add("%s=\n", key);
        return;
    }
    char shown[INET_ADDRSTRLEN] = "";
    in_addr address{};
    address.s_addr = ip;
    inet_ntop(AF_INET, &address, shown, sizeof shown);
    text.add("%s=%s:%u\n", key, shown, static_cast<unsigned>(port));
}

const char *group_mode_name(GroupMode mode) {
    switch (mode) {
        case GroupMode::SERVER:
            return "server";
        case GroupMode::CLIENT:
            return "client";
        case GroupMode::OFF:
            break;
    }
    return "off";
}

void add_line(Text &text, int index, const LineSnapshot &line) {
    text.add(
        "line%d.state=%s\nline%d.machine=%s\nline%d.hook=%d\nline%d.agent=%d\n"
        "line%d.login=%d\nline%d.ringing=%d\nline%d.since=%" PRId64 "\n",
        index, or_empty(line.words), index, or_empty(line.machine), index,
        static_cast<int>(line.hook), index, static_cast<int>(line.agent), index,
        static_cast<int>(line.login), index, static_cast<int>(line.ringing), index, line.since);
    const CallRecord &call = line.call;
    const bool now = line.in_call;
    text.add("line%d.direction=%s\nline%d.gsm_number=%s\nline%d.voip_number=%s\n", index,
             now ? call_direction_name(call.direction) : "", index, now ? call.gsm_number : "",
             index, now ? call.voip_number : "");
    const bool last = line.has_last && !now;
    text.add("line%d.last_end=%s\nline%d.last_reason=%s\n", index,
             last ? call_outcome_name(call.outcome) : "", index, last ? or_empty(call.reason) : "");
}

void add_gsm(Text &text, const GsmSnapshot &gsm) {
    text.add(
        "gsm.port=%d\ngsm.present=%d\ngsm.state=%s\ngsm.machine=%s\ngsm.login=%d\n"
        "gsm.started=%" PRId64 "\ngsm.restarts=%d\n",
        gsm.port_open ? 1 : 0, gsm.answered ? 1 : 0, or_empty(gsm.words), or_empty(gsm.machine),
        static_cast<int>(gsm.login), gsm.started, static_cast<int>(gsm.restarts));
}

void add_group(Text &text, const DaemonSnapshot &s) {
    text.add("group.mode=%s\ngroup.members=%d\n", group_mode_name(s.group_mode),
             static_cast<int>(s.members));
    for (int k = 0; k < s.members && k < GROUP_MEMBERS_MAX; ++k) {
        const MemberSnapshot &member = s.member[k];
        text.add("group.member%d.number=%s\ngroup.member%d.state=%d\ngroup.member%d.forward=%d\n",
                 k, member.number, k, static_cast<int>(member.state), k,
                 static_cast<int>(member.forward_target));
    }
    text.add("group.forwarded=%s\n", s.forwarded);
    add_address(text, "group.server", s.group_server_ip, s.group_server_port);
}

void add_counts(Text &text, const CountSnapshot &counts) {
    for (int outcome = 0; outcome < CALL_OUTCOMES; ++outcome)
        text.add("count.calls.%s=%d\n", call_outcome_name(static_cast<CallOutcome>(outcome)),
                 static_cast<int>(counts.calls[outcome]));
    text.add(
        "count.sms.received=%u\ncount.sms.sent=%u\ncount.sms.failed=%u\n"
        "count.refused.strangers=%" PRIu64 "\ncount.refused.malformed=%d\n",
        static_cast<unsigned>(counts.sms_received), static_cast<unsigned>(counts.sms_sent),
        static_cast<unsigned>(counts.sms_failed), counts.strangers,
        static_cast<int>(counts.malformed));
}

}  // namespace

size_t format_snapshot(const DaemonSnapshot &s, int pid, char *buffer, size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    Text text{buffer, size};
    text.add("pid=%d\nstarted=%" PRId64 "\nlines=%d\n", pid, s.started, static_cast<int>(s.lines));
    for (int index = 0; index < ATA_MAX_LINES; ++index)
        if (s.line[index].present) add_line(text, index, s.line[index]);
    add_gsm(text, s.gsm);
    add_group(text, s);
    if (s.sms_on)
        add_address(text, "sms.server", s.sms_server_ip, s.sms_server_port);
    else
        text.add("sms.server=\n");
    text.add("sms.heard=%d\nsms.sends=%d\nsms.busy=%d\n", s.sms_heard ? 1 : 0,
             static_cast<int>(s.sms_sends), static_cast<int>(s.sms_busy));
    add_counts(text, s.counts);
    return text.length;
}
