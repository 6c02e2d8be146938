/*
 * Copies the current values of the line channels, the call watch, the GSM module, the group and
 * the SMS client into one DaemonSnapshot, and compares two such records. take_snapshot starts from
 * a cleared record and lets one helper fill each part; what a helper skips keeps its cleared
 * value, which stands for absent or off. The SMS counters are the only state held here: they are
 * raised between snapshots and copied into each one. The comparisons look only at slots in use, so
 * leftovers elsewhere cannot make two records differ.
 */
#include "daemon/status_snapshot.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "daemon/call_watch.h"
#include "daemon/state_words.h"
#include "daemon/status_clock.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "sms/sms_client.h"
#include "voip/voip_state.h"

namespace {

struct SmsCounts {
    uint32_t received = 0;
    uint32_t sent = 0;
    uint32_t failed = 0;
};

SmsCounts sms_counts;

void take_lines(DaemonSnapshot &s) {
    for (int index = 0; index < ATA_MAX_LINES; ++index) {
        LineChannel *channel = get_channel_by_id(index);
        // A channel that does not exist leaves its slot marked absent and is not counted: with
        // channels 0 and 2, `lines` is 2.
        if (channel == nullptr) continue;
        ++s.lines;
        const LineWatch &watch = call_watch_line(index);
        LineSnapshot &line = s.line[index];
        line.present = true;
        // These words hold unless the line is in the calling state with a call whose answer time
        // is still 0; once that is set, the table's words stay.
        line.words = line_state_words(channel);
        // A number sent is not yet a call answered.
        if (watch.in_call && watch.call.answer == 0 && channel->sm.state_name != nullptr &&
            std::strcmp(channel->sm.state_name, FXO_CALLING_STATE_NAME) == 0)
            line.words = "calling";
        line.machine = channel->sm.state_name;
        // Any non-zero value becomes 1, so a change from one non-zero value to another is not
        // taken for news.
        line.hook = channel->hook_state != 0 ? 1 : 0;
        line.agent = channel->voip_offhook != 0 ? 1 : 0;
        line.login = channel->login != 0 ? 1 : 0;
        line.ringing = channel->gsm_ringing != 0 ? 1 : 0;
        line.in_call = watch.in_call;
        line.has_last = watch.has_last;
        // Without a current or last call the record stays cleared, whatever the watch holds in it.
        if (watch.in_call || watch.has_last) line.call = watch.call;
        line.since = watch.since;
    }
}

void take_gsm(DaemonSnapshot &s) {
    const GsmGlobals &g = gsm_globals();
    const ModuleWatch &module = call_watch_module();
    GsmSnapshot &gsm = s.gsm;
    // 0 is a valid descriptor, so only a negative one means that the port is closed.
    gsm.port_open = g.tty_fd >= 0;
    gsm.answered = g.bytes_read > 0;
    gsm.machine = gsm_state_name();
    gsm.login = gsm_login_state();
    gsm.restarts = module.restarts;
    gsm.started = module.started;
    // Comes last because the words are derived from the four fields set above.
    gsm.words = module_state_words(gsm.port_open, gsm.machine, gsm.login, gsm.restarts);
}

void take_members(DaemonSnapshot &s, const datalist *members) {
    s.members = datalist_size(members);
    int kept = 0;
    // `kept` moves on only for an entry that has data, so the slots fill without gaps. The loop
    // ends with the list or with the array, whichever is shorter.
    for (int index = 0; index < s.members && kept < GROUP_MEMBERS_MAX; ++index) {
        void *data = nullptr;
        if (datalist_getdata(members, index, &data) < 0 || data == nullptr) continue;
        const auto *member = static_cast<const GroupMember *>(data);
        MemberSnapshot &shown = s.member[kept++];
        // The number is copied, cut to the field's size, so the snapshot does not depend on the
        // member's own string; a null number becomes empty.
        std::snprintf(shown.number, sizeof shown.number, "%s",
                      member->number != nullptr ? member->number : "");
        shown.state = member->state;
        shown.forward_target = member->forward_target != 0 ? 1 : 0;
    }
}

void take_group(DaemonSnapshot &s) {
    const GroupState &group = group_state();
    s.counts.malformed = group.malformed;
    // The server is tested first, so a daemon that has both a server and clients is shown as a
    // server. With neither, the mode stays OFF, the enumeration's zero value.
    if (group.svr != nullptr) {
        s.group_mode = GroupMode::SERVER;
        take_members(s, group.svr->members);
        std::snprintf(s.forwarded, sizeof s.forwarded, "%s", group.forwarded_to);
    } else if (!group.clients.empty()) {
        s.group_mode = GroupMode::CLIENT;
        if (group.svr_addr != nullptr) {
            // The address stays in network order while the port is turned to host order, as
            // address_text expects them.
            s.group_server_ip = group.svr_addr->sin_addr.s_addr;
            s.group_server_port = ntohs(group.svr_addr->sin_port);
        }
    }
}

void take_sms(DaemonSnapshot &s) {
    s.counts.sms_received = sms_counts.received;
    s.counts.sms_sent = sms_counts.sent;
    s.counts.sms_failed = sms_counts.failed;
    s.counts.strangers = voip_stranger_datagrams();
    const SmsClient *client = sms_client;
    // The counters above are copied before this return, so they are shown without a client too.
    if (client == nullptr) return;
    // Adds to the agent sockets' number set above: 2 there and 3 here are shown as 5.
    s.counts.strangers += client->foreign_datagrams;
    s.sms_on = true;
    s.sms_heard = client->server_heard != 0;
    s.sms_server_ip = client->server.sin_addr.s_addr;
    s.sms_server_port = ntohs(client->server.sin_port);
    for (const SmsSendRecord *record = client->records; record != nullptr; record = record->next)
        ++s.sms_sends;
    s.sms_busy = client->busy != 0 ? 1 : 0;
}

}  // namespace

DaemonSnapshot take_snapshot() {
    DaemonSnapshot s{};
    s.started = status_clock_started();
    // Must run before the helpers and the outcome counts below, which read the watch.
    call_watch_refresh();
    take_lines(s);
    take_gsm(s);
    take_group(s);
    take_sms(s);
    for (int outcome = 0; outcome < CALL_OUTCOMES; ++outcome)
        s.counts.calls[outcome] = call_watch_count(static_cast<CallOutcome>(outcome));
    return s;
}

bool LineSnapshot::operator==(const LineSnapshot &o) const {
    if (present != o.present) return false;
    if (!present) return true;
    // `words` and `machine` are compared by address, not by text, so they must point to constant
    // texts: a text altered in place would not be noticed.
    return words == o.words && machine == o.machine && hook == o.hook && agent == o.agent &&
           login == o.login && ringing == o.ringing && in_call == o.in_call &&
           has_last == o.has_last && since == o.since && call == o.call;
}

bool MemberSnapshot::operator==(const MemberSnapshot &other) const {
    return state == other.state && forward_target == other.forward_target &&
           std::strcmp(number, other.number) == 0;
}

bool DaemonSnapshot::operator==(const DaemonSnapshot &o) const {
    if (started != o.started || lines != o.lines || !(gsm == o.gsm) || group_mode != o.group_mode ||
        members != o.members || std::strcmp(forwarded, o.forwarded) != 0 ||
        group_server_ip != o.group_server_ip || group_server_port != o.group_server_port ||
        sms_on != o.sms_on || sms_heard != o.sms_heard || sms_server_ip != o.sms_server_ip ||
        sms_server_port != o.sms_server_port || sms_sends != o.sms_sends ||
        sms_busy != o.sms_busy || !(counts == o.counts))
        return false;
    for (int index = 0; index < ATA_MAX_LINES; ++index)
        if (!(line[index] == o.line[index])) return false;
    // `members` is equal on both sides by now, so one bound serves both arrays.
    for (int k = 0; k < members && k < GROUP_MEMBERS_MAX; ++k)
        if (!(member[k] == o.member[k])) return false;
    return true;
}

void count_sms_received() {
    ++sms_counts.received;
}

// 0 counts the message as sent, any other value as failed.
void count_sms_result(int failed) {
    ++(failed != 0 ? sms_counts.failed : sms_counts.sent);
}

void sms_counts_reset_for_tests() {
    sms_counts = SmsCounts{};
}
