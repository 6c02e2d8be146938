/*
 * Gathers the status values of the channels, the GSM module, the group and the SMS client into one
 * DaemonSnapshot, and separately turns such a snapshot into "key=value" text. take_snapshot begins
 * with a value-initialised snapshot and its helpers fill in just the parts that exist.
 * format_snapshot reads the snapshot alone, not the subsystems, and appends through Text, which
 * keeps track of the space left.
 */
#include "daemon/status_snapshot.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/coordinator.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "sms/sms_client.h"

namespace {

void take_lines(DaemonSnapshot &s) {
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        const LineChannel *channel = get_channel_by_id(index);
        if (channel == nullptr) continue;
        ++s.lines;
        // The state name is held as a pointer, so its text must outlive the snapshot, which the
        // publisher keeps for its next comparison.
        s.line[index] = LineSnapshot{
            true,           channel->sm.state_name, channel->hook_state, channel->voip_offhook,
            channel->login, channel->gsm_ringing};
    }
}

void take_group(DaemonSnapshot &s) {
    const GroupState &group = group_state();
    // The server role wins if clients exist as well.
    if (group.svr != nullptr) {
        s.group_mode = GroupMode::SERVER;
        s.members = datalist_size(group.svr->members);
        // Copied into the snapshot's own buffer, cut if too long, so later changes in the group do
        // not alter a snapshot already taken.
        std::snprintf(s.forwarded, sizeof s.forwarded, "%s", group.forwarded_to);
    } else if (!group.clients.empty()) {
        s.group_mode = GroupMode::CLIENT;
        if (group.svr_addr != nullptr) {
            // The address stays in network byte order, as add_address expects it; the port is
            // converted to host order for printing.
            s.group_server_ip = group.svr_addr->sin_addr.s_addr;
            s.group_server_port = ntohs(group.svr_addr->sin_port);
        }
    }
}

void take_sms(DaemonSnapshot &s) {
    const SmsClient *client = sms_client;
    if (client == nullptr) return;
    s.sms_on = true;
    s.sms_server_ip = client->server.sin_addr.s_addr;
    s.sms_server_port = ntohs(client->server.sin_port);
    for (const SmsSendRecord *record = client->records; record != nullptr; record = record->next)
        ++s.sms_sends;
    // Reduced to 0 or 1, so a move between two nonzero values is not taken for a change.
    s.sms_busy = client->busy != 0 ? 1 : 0;
}

// Appends to a bounded text; what does not fit is cut.
struct Text {
    char *buffer;
    size_t size;
    size_t length = 0;

    // The format is argument 2 because the hidden object pointer counts as argument 1.
    __attribute__((format(printf, 2, 3))) void add(const char *format, ...) {
        // One byte is kept for the terminator; once the text is full, later calls add nothing.
        if (length + 1 >= size) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer + length, size - length, format, args);
        va_end(args);
        if (n < 0) return;
        // vsnprintf returns the length it wanted, not what it wrote. With size 10 and length 6, n
        // = 3 fits and gives 9; n = 5 was cut, and the length becomes 9 too, the most the buffer
        // holds.
        length =
            static_cast<size_t>(n) < size - length ? length + static_cast<size_t>(n) : size - 1;
    }
};

// Only an address and port that are both zero mean "none known" and leave the value empty.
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

}  // namespace

DaemonSnapshot take_snapshot() {
    DaemonSnapshot s{};
    take_lines(s);
    s.gsm_state = gsm_state_name();
    s.gsm_login = gsm_login_state();
    s.queue = gsm_queue_length();
    take_group(s);
    take_sms(s);
    return s;
}

size_t format_snapshot(const DaemonSnapshot &s, int pid, char *buffer, size_t size) {
    // Without even a byte for the terminator nothing may be written.
    if (size == 0) return 0;
    buffer[0] = '\0';
    Text text{buffer, size};
    text.add("pid=%d\nlines=%d\n", pid, static_cast<int>(s.lines));
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        const LineSnapshot &line = s.line[index];
        if (!line.present) continue;
        text.add(
            "line%d.state=%s\nline%d.hook=%d\nline%d.agent=%d\nline%d.login=%d\n"
            "line%d.ringing=%d\n",
            index, line.state != nullptr ? line.state : "", index, line.hook != 0 ? 1 : 0, index,
            line.agent != 0 ? 1 : 0, index, line.login != 0 ? 1 : 0, index,
            line.ringing != 0 ? 1 : 0);
    }
    text.add("gsm.state=%s\ngsm.login=%d\ngsm.queue=%d\n",
             s.gsm_state != nullptr ? s.gsm_state : "", static_cast<int>(s.gsm_login),
             static_cast<int>(s.queue));
    text.add("group.mode=%s\ngroup.members=%d\ngroup.forwarded=%s\n", group_mode_name(s.group_mode),
             static_cast<int>(s.members), s.forwarded);
    add_address(text, "group.server", s.group_server_ip, s.group_server_port);
    if (s.sms_on)
        add_address(text, "sms.server", s.sms_server_ip, s.sms_server_port);
    else
        text.add("sms.server=\n");
    text.add("sms.sends=%d\nsms.busy=%d\n", static_cast<int>(s.sms_sends),
             static_cast<int>(s.sms_busy));
    return text.length;
}
