#include "soak_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "group/group_members.h"
#include "group/group_server.h"
#include "group/group_state.h"
#include "gsm/gsm_module.h"

namespace {

constexpr int MEMBERS = 2;
constexpr const char *MEMBER_NUMBERS[MEMBERS] = {"+15550201", "+15550202"};
constexpr uint64_t REPORT_EVERY_MS = 30000;  // a member's keep-alive period
// How long the daemon may take to act on what a member did (the datagram is taken at the
// loop's next turn, the expiry timer fires on the millisecond).
constexpr uint64_t GROUP_SLACK_MS = 2000;
constexpr double CHANGES_PER_HOUR = 3;   // busy/idle changes of a present member
constexpr double LEAVES_PER_HOUR = 2;    // a present member stops reporting
constexpr uint64_t AWAY_MIN_MS = 20000;  // some gaps shorter than the expiry time
constexpr uint64_t AWAY_MAX_MS = 43200000;
constexpr uint64_t BUSY_MIN_MS = 5000;  // a forwarded call keeps the member busy
constexpr uint64_t BUSY_MAX_MS = 1800000;

bool is_member_forwarding(const char *command) {
    return std::strncmp(command, "AT+CCFC=0,3,", 12) == 0 ||
           std::strncmp(command, "AT+CCFC=0,4,", 12) == 0;
}

// The forwarding changes of the group server waiting in the AT queue.
int forwarding_queued() {
    const GsmModule *module = gsm_current();
    if (module == nullptr) return 0;
    int count = 0;
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node)) {
        const auto *command = static_cast<const AtCommand *>(datalist_itdata(node));
        if (is_member_forwarding(command->cmd)) ++count;
    }
    return count;
}

bool server_knows(const char *number) {
    const GroupServer *server = group_state().svr;
    return server != nullptr && search_exist_num(server->members, number) != nullptr;
}

int member_socket(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SoakGroup::SoakGroup(SoakWorld &world, uint64_t seed)
    : w_(world), rng_(seed ^ 0x67726f7570ULL), active_(world.board.group_server_port_free()) {
    if (!active_) {
        count("skipped: the server's port was taken");
        return;
    }
    const uint64_t now = w_.now();
    for (int i = 0; i < MEMBERS; ++i) {
        Member member;
        member.number = MEMBER_NUMBERS[i];
        member.fd = member_socket(static_cast<uint16_t>(SOAK_GROUP_MEMBER_PORT + i));
        if (member.fd < 0) {
            count("skipped: a member's port was taken");
            continue;
        }
        member.next_leave = now + rng_.between(0, AWAY_MAX_MS);  // away at first
        members_.push_back(member);
    }
    forward_changes_ = w_.sim().modem.state.forward_changes;
}

SoakGroup::~SoakGroup() {
    for (Member &member : members_) close(member.fd);
}

uint64_t SoakGroup::next_action() const {
    uint64_t next = UINT64_MAX;
    for (const Member &member : members_) {
        next = std::min(next, member.next_leave);
        if (member.present) next = std::min({next, member.next_report, member.next_change});
    }
    return next;
}

void SoakGroup::report(Member &member, bool discovery) {
    const char *type = discovery ? "Discovery" : "KeepAlive";
    const std::string text = std::string(type) + " " + type + " ui/1.0\nnum: " + member.number +
                             "\nstate: " + std::to_string(member.state) + "\n\n";
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(SOAK_GROUP_SERVER_PORT);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(member.fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr *>(&server),
           sizeof server);
    member.last_report = w_.now();
    member.next_report = member.last_report + REPORT_EVERY_MS;
    count("member reports");
}

void SoakGroup::take_answers(Member &member) {
    char bytes[512];
    while (recv(member.fd, bytes, sizeof bytes, 0) > 0) count("discovery answers");
}

void SoakGroup::set_state(Member &member, int32_t state, uint64_t now) {
    if (state == 1 && member.state != 1) count("busy periods");
    member.state = state;
    member.changed_at = now;
    report(member, false);  // at once, as a member does on a hook change
}

void SoakGroup::act(Member &member, uint64_t now) {
    if (!member.present) {
        if (now < member.next_leave) return;
        member.present = true;
        member.state = 0;
        member.changed_at = now;
        member.next_change = now + rng_.gap_ms(CHANGES_PER_HOUR);
        member.next_leave = now + rng_.gap_ms(LEAVES_PER_HOUR);
        report(member, true);
        return;
    }
    if (now >= member.next_leave) {
        member.present = false;
        member.changed_at = now;
        member.expiry_seen = false;
        member.next_leave = now + rng_.log_between(AWAY_MIN_MS, AWAY_MAX_MS);
        return;
    }
    if (now >= member.next_change) {
        set_state(member, member.state == 0 ? 1 : 0, now);
        member.next_change = now + (member.state == 1 ? rng_.log_between(BUSY_MIN_MS, BUSY_MAX_MS)
                                                      : rng_.gap_ms(CHANGES_PER_HOUR));
        return;
    }
    if (now >= member.next_report) report(member, false);
}

void SoakGroup::check_expiry(Member &member, uint64_t now) {
    if (member.present || member.expiry_seen) return;
    if (now < member.last_report + MEMBER_EXPIRY_MS + GROUP_SLACK_MS) {
        // Back before the expiry time: the same member goes on.
        return;
    }
    member.expiry_seen = true;
    if (server_knows(member.number.c_str())) {
        w_.violation("member " + member.number + " silent for " +
                     std::to_string((now - member.last_report) / 1000) +
                     " s is still in the group server's list");
    } else {
        count("expiries");
    }
}

void SoakGroup::check_queue() {
    const int queued = forwarding_queued();
    if (queued > 1 && !queue_reported_)
        w_.violation(std::to_string(queued) + " forwarding changes wait in the AT queue; " +
                     w_.describe());
    queue_reported_ = queued > 1;
}

void SoakGroup::step() {
    if (!active_) return;
    const uint64_t now = w_.now();
    if (w_.fault_active || w_.board.daemon_restarts() != daemon_restarts_) fault_seen_at_ = now;
    daemon_restarts_ = w_.board.daemon_restarts();
    const SimModemState &network = w_.sim().modem.state;
    if (network.forward_changes != forward_changes_) {
        forward_changes_ = network.forward_changes;
        forward_changed_at_ = now;
    }
    for (Member &member : members_) {
        take_answers(member);
        // A member coming back before its expiry is the same member: the old silence ends.
        if (member.present && !member.expiry_seen &&
            member.last_report + MEMBER_EXPIRY_MS + GROUP_SLACK_MS > now)
            member.expiry_seen = true;
        check_expiry(member, now);
        act(member, now);
    }
    check_queue();
}

bool SoakGroup::forwarding_on_its_way() const {
    return forwarding_queued() > 0;
}

bool SoakGroup::forwards_call() {
    if (!active_) return false;
    const std::string target = w_.sim().modem.state.forward_number;
    if (target.empty()) return false;
    const uint64_t now = w_.now();
    count("forwarded calls");
    auto found = std::find_if(members_.begin(), members_.end(),
                              [&](const Member &m) { return m.number == target; });
    const bool live =
        found != members_.end() && (found->present || now < found->last_report + MEMBER_EXPIRY_MS);
    if (live && found->state == 0) {
        if (found->present) {
            set_state(*found, 1, now);  // the forwarded call keeps its line busy
            found->next_change = now + rng_.log_between(BUSY_MIN_MS, BUSY_MAX_MS);
        }
        return true;
    }
    const bool recent = found != members_.end() && now < found->changed_at + GROUP_SLACK_MS;
    if (recent || forwarding_on_its_way()) {
        count("forwarded calls while a change was on its way");
    } else if (w_.fault_active || fault_seen_at_ >= forward_changed_at_) {
        // A forwarding command answered ERROR or taken by a silent module is not looked at
        // again: the network keeps what it had until the next change.
        count("forwarded calls to a stale member after a fault");
    } else {
        w_.violation("a GSM call forwarded to " + target + ", which is " +
                     (found == members_.end() ? "no member"
                      : !live                 ? "no longer reporting"
                                              : "busy") +
                     "; " + w_.describe());
    }
    return true;
}
