// The status file's text (daemon/status_file.h) from a snapshot.  The daemon formats it at
// every change, so it is built by plain appends, without a format string to interpret.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "daemon/status_file.h"
#include "daemon/status_snapshot.h"

namespace {

// Appends to a bounded text; what does not fit is cut.  The buffer always ends with a NUL.
// The key names are literals whose lengths the compiler knows: they are copied as blocks.
class Text {
  public:
    // `size` must be at least 1, as the terminating zero is stored at once; the public functions
    // return early for a size of 0.
    Text(char *buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    size_t length() const { return length_; }

    // One byte is kept for the terminating zero: with a size of 8 and 5 characters stored, at most
    // 2 more are copied. `length_` therefore stays at or below `size_` - 1 and the subtraction
    // cannot wrap.
    Text &bytes(const char *text, size_t length) {
        length = std::min(length, size_ - 1 - length_);
        std::memcpy(buffer_ + length_, text, length);
        length_ += length;
        buffer_[length_] = '\0';
        return *this;
    }
    // N counts the literal's own terminating zero, so "pid" has N = 4 and 3 bytes are copied.
    template <size_t N>
    Text &add(const char (&literal)[N]) {
        return bytes(literal, N - 1);
    }
    Text &add(const std::string &block) { return bytes(block.data(), block.size()); }
    // A null text adds nothing: a state name that is null gives a line with its key and an empty
    // value.
    Text &value(const char *text) {
        return text != nullptr ? bytes(text, std::strlen(text)) : *this;
    }
    // The digits are filled in from the end of the buffer: -120 stores '0', '2', '1' and then '-'.
    // The longest value, the lowest int64_t, takes 20 of the 24 characters.
    Text &value(int64_t number) {
        char digits[24];
        size_t at = sizeof digits;
        // The magnitude as unsigned, so that the lowest value has one too.
        uint64_t magnitude =
            number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
        // The body runs once before the test, so that 0 still gets its one digit.
        do {
            digits[--at] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0) digits[--at] = '-';
        return bytes(digits + at, sizeof digits - at);
    }
    // One whole "NAME=VALUE" line, or "PREFIXINDEX.NAME=VALUE".
    template <size_t N, class Value>
    Text &line(const char (&name)[N], const Value &v) {
        return add(name).add("=").value(v).add("\n");
    }
    // The prefix "line", index 0, name "hook" and value 1 give "line0.hook=1".
    template <size_t P, size_t N, class Value>
    Text &line(const char (&prefix)[P], int index, const char (&name)[N], const Value &v) {
        return add(prefix)
            .value(static_cast<int64_t>(index))
            .add(".")
            .add(name)
            .add("=")
            .value(v)
            .add("\n");
    }

  private:
    char *buffer_;
    size_t size_;
    size_t length_ = 0;
};

int64_t flag(bool value) {
    return value ? 1 : 0;
}

// "ADDR:PORT", or nothing while none is known.
const char *address_text(uint32_t ip, uint16_t port, char (&shown)[INET_ADDRSTRLEN + 8]) {
    shown[0] = '\0';
    // Only address and port both zero mean unknown; an address with port 0 is still shown, with
    // ":0" behind it.
    if (ip == 0 && port == 0) return shown;
    in_addr address{};
    // `ip` is already in network order, as inet_ntop expects it, and is not swapped; `port` is in
    // host order, ready to print.
    address.s_addr = ip;
    inet_ntop(AF_INET, &address, shown, INET_ADDRSTRLEN);
    const size_t length = std::strlen(shown);
    std::snprintf(shown + length, sizeof shown - length, ":%u", static_cast<unsigned>(port));
    return shown;
}

const char *group_mode_name(GroupMode mode) {
    switch (mode) {
        case GroupMode::SERVER:
            return "server";
        case GroupMode::CLIENT:
            return "client";
        // OFF leaves the switch for the return below it, which also answers for a value outside
        // the enumeration.
        case GroupMode::OFF:
            break;
    }
    return "off";
}

void add_line(Text &text, int index, const LineSnapshot &line) {
    text.line("line", index, "state", line.words)
        .line("line", index, "machine", line.machine)
        .line("line", index, "hook", static_cast<int64_t>(line.hook))
        .line("line", index, "agent", static_cast<int64_t>(line.agent))
        .line("line", index, "login", static_cast<int64_t>(line.login))
        .line("line", index, "ringing", static_cast<int64_t>(line.ringing))
        .line("line", index, "since", line.since);
    const CallRecord &call = line.call;
    // `now` and `last` are never both true: during a call the direction and numbers are filled and
    // the last call's keys are empty, afterwards it is the reverse. All the keys are written
    // either way, so a reader finds the same set for each line.
    const bool now = line.in_call;
    text.line("line", index, "direction", now ? call_direction_name(call.direction) : "")
        .line("line", index, "gsm_number", now ? call.gsm_number : "")
        .line("line", index, "voip_number", now ? call.voip_number : "");
    const bool last = line.has_last && !now;
    text.line("line", index, "last_end", last ? call_outcome_name(call.outcome) : "")
        .line("line", index, "last_reason", last ? call.reason : "");
}

void add_gsm(Text &text, const GsmSnapshot &gsm) {
    text.line("gsm.port", flag(gsm.port_open))
        .line("gsm.present", flag(gsm.answered))
        .line("gsm.state", gsm.words)
        .line("gsm.machine", gsm.machine)
        .line("gsm.login", static_cast<int64_t>(gsm.login))
        .line("gsm.started", gsm.started)
        .line("gsm.restarts", static_cast<int64_t>(gsm.restarts));
}

void add_group(Text &text, const DaemonSnapshot &s) {
    text.line("group.mode", group_mode_name(s.group_mode))
        .line("group.members", static_cast<int64_t>(s.members));
    // The count written above is not limited, but the entries are: they stop at the end of the
    // `member` array.
    for (int k = 0; k < s.members && k < GROUP_MEMBERS_MAX; ++k) {
        const MemberSnapshot &member = s.member[k];
        text.line("group.member", k, "number", member.number)
            .line("group.member", k, "state", static_cast<int64_t>(member.state))
            .line("group.member", k, "forward", static_cast<int64_t>(member.forward_target));
    }
    text.line("group.forwarded", s.forwarded);
    // address_text returns a pointer into this buffer, so the buffer has to live until the line is
    // appended.
    char server[INET_ADDRSTRLEN + 8];
    text.line("group.server", address_text(s.group_server_ip, s.group_server_port, server));
}

void add_sms(Text &text, const DaemonSnapshot &s) {
    char server[INET_ADDRSTRLEN + 8];
    text.line("sms.server",
              s.sms_on ? address_text(s.sms_server_ip, s.sms_server_port, server) : "");
    text.line("sms.heard", flag(s.sms_heard))
        .line("sms.sends", static_cast<int64_t>(s.sms_sends))
        .line("sms.busy", static_cast<int64_t>(s.sms_busy));
}

void add_counts(Text &text, const CountSnapshot &counts) {
    // Outcomes that never happened are written too, with 0. The line is put together from pieces
    // because line() takes its key as a literal, and the outcome's name is only known at run time.
    for (int outcome = 0; outcome < CALL_OUTCOMES; ++outcome)
        text.add("count.calls.")
            .value(call_outcome_name(static_cast<CallOutcome>(outcome)))
            .add("=")
            .value(static_cast<int64_t>(counts.calls[outcome]))
            .add("\n");
    text.line("count.sms.received", static_cast<int64_t>(counts.sms_received))
        .line("count.sms.sent", static_cast<int64_t>(counts.sms_sent))
        .line("count.sms.failed", static_cast<int64_t>(counts.sms_failed))
        .line("count.refused.strangers", static_cast<int64_t>(counts.strangers))
        .line("count.refused.malformed", static_cast<int64_t>(counts.malformed));
}

// The cache formats this part anew for every text, so the process number, start time and line
// count need no comparison in same_rest.
void add_head(Text &text, const DaemonSnapshot &s, int pid) {
    text.line("pid", static_cast<int64_t>(pid))
        .line("started", s.started)
        .line("lines", static_cast<int64_t>(s.lines));
}

// Everything after the lines.
void add_rest(Text &text, const DaemonSnapshot &s) {
    add_gsm(text, s.gsm);
    add_group(text, s);
    add_sms(text, s);
    add_counts(text, s.counts);
}

// Has to compare every value that add_rest prints: one that was printed but not compared could
// change while the cache went on using the old text.
bool same_rest(const DaemonSnapshot &a, const DaemonSnapshot &b) {
    if (!(a.gsm == b.gsm) || a.group_mode != b.group_mode || a.members != b.members ||
        std::strcmp(a.forwarded, b.forwarded) != 0 || a.group_server_ip != b.group_server_ip ||
        a.group_server_port != b.group_server_port || a.sms_on != b.sms_on ||
        a.sms_heard != b.sms_heard || a.sms_server_ip != b.sms_server_ip ||
        a.sms_server_port != b.sms_server_port || a.sms_sends != b.sms_sends ||
        a.sms_busy != b.sms_busy || !(a.counts == b.counts))
        return false;
    // The member counts were found equal above, so the bound taken from `a` holds for `b` as well.
    for (int k = 0; k < a.members && k < GROUP_MEMBERS_MAX; ++k)
        if (!(a.member[k] == b.member[k])) return false;
    return true;
}

// Formats one part with `add` into `out`.
template <class Add>
void format_part(std::string &out, Add add) {
    // The part is built on the stack and then copied at its exact length into `out`, which can
    // reuse the storage it already has.
    char part[STATUS_FILE_MAX];
    Text text(part, sizeof part);
    add(text);
    out.assign(part, text.length());
}

}  // namespace

// The order of head, lines and rest must stay the same as in StatusTextCache::format, since both
// promise the same text.
size_t format_snapshot(const DaemonSnapshot &s, int pid, char *buffer, size_t size) {
    if (size == 0) return 0;
    Text text(buffer, size);
    add_head(text, s, pid);
    // The index is the channel's number and is not closed up: with channels 0 and 2 present, the
    // keys start with "line0." and "line2.".
    for (int index = 0; index < ATA_MAX_LINES; ++index)
        if (s.line[index].present) add_line(text, index, s.line[index]);
    add_rest(text, s);
    return text.length();
}

// Works in two steps: first the stored parts whose values differ from `last_` are formatted again,
// then the whole text is joined from the new head and the stored parts.
size_t StatusTextCache::format(const DaemonSnapshot &s, int pid, char *buffer, size_t size) {
    if (size == 0) return 0;
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        const LineSnapshot &line = s.line[index];
        // An absent line keeps its old stored text, which the joining loop below leaves out. When
        // the line comes back it differs from the absent one in `last_`, so it is formatted before
        // it is used.
        if (!line.present || (valid_ && line == last_.line[index])) continue;
        format_part(lines_[index], [&](Text &text) { add_line(text, index, line); });
    }
    if (!valid_ || !same_rest(s, last_)) format_part(rest_, [&](Text &text) { add_rest(text, s); });
    // Must follow both comparisons: stored earlier, the snapshot would be compared with itself and
    // changed parts would keep their old text.
    last_ = s;
    valid_ = true;
    Text text(buffer, size);
    add_head(text, s, pid);
    for (int index = 0; index < ATA_MAX_LINES; ++index)
        if (s.line[index].present) text.add(lines_[index]);
    text.add(rest_);
    return text.length();
}

// The stored strings may stay: with `valid_` false, the next call formats the rest and each
// present line again before joining them.
void StatusTextCache::clear() {
    valid_ = false;
}
