#include "group/group_members.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "group/group_forward.h"
#include "group/group_server.h"
#include "group/group_state.h"
#include "group/member_report.h"
#include "platform/log.h"
#include "platform/log_text.h"

namespace {

// A report of a member already in the list: its new state, and its forwarding erased when it
// has become busy (state 1) while the server's line is forwarded to it.
void update_member(GroupMember *member, int32_t state) {
    member->state = state;
    start_timer(member->expiry_timer, 1);
    const bool forwarded_here = std::strcmp(group_state().forwarded_to, member->number) == 0;
    if (state == 1 && (member->forward_target || forwarded_here)) {
        ATA_LOG(3, "CHECK POINT");
        member->forward_target = 0;
        call_forward(member->number, CCFC_ERASE);
    }
}

void add_member(GroupServer *server, const char *number, int32_t state) {
    if (datalist_size(server->members) >= GROUP_MEMBERS_MAX) {
        ATA_LOG(2, "FAILED: group full (%d members), member %s refused", GROUP_MEMBERS_MAX, number);
        return;
    }
    GroupMember *member = client_create(server, number, state);
    if (member == nullptr) return;
    if (datalist_append(server->members, member) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        release_member(member);
    }
}

// A refused report, logged once per burst of the same report.
void refuse_report(const char *number, const char *state_text, bool number_ok) {
    const std::string report = std::string(number) + '\n' + state_text;
    if (!log_burst_first(group_state().refused_report_burst, report.data(), report.size(), 2,
                         "group member report"))
        return;
    if (!number_ok)
        ATA_LOG(2, "FAILED: member number \"%s\" is no phone number: report ignored",
                log_text(number).text);
    else
        ATA_LOG(2, "FAILED: member %s reports state \"%s\": report ignored", number,
                log_text(state_text).text);
}

}  // namespace

GroupMember *search_exist_num(const datalist *members, const char *number) {
    for (datanode *node = datalist_first(members); node != nullptr; node = datalist_next(node)) {
        auto *member = static_cast<GroupMember *>(datalist_itdata(node));
        if (std::strcmp(member->number, number) == 0) return member;
    }
    return nullptr;
}

GroupMember *client_create(GroupServer *server, const char *number, int32_t state) {
    auto *member = static_cast<GroupMember *>(std::calloc(1, sizeof(GroupMember)));
    char *copy = member != nullptr ? strdup(number) : nullptr;
    TimerHandle timer =
        copy != nullptr ? create_timer(MEMBER_EXPIRY_MS, member, cli_expiry) : nullptr;
    if (timer == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        std::free(copy);
        std::free(member);
        return nullptr;
    }
    member->server = server;
    member->expiry_timer = timer;
    member->number = copy;
    member->state = state;
    start_timer(timer, 1);
    return member;
}

void release_member(GroupMember *member) {
    if (member == nullptr) return;
    destroy_timer(member->expiry_timer);
    std::free(member->number);
    std::free(member);
}

void handle_keep_alive(GroupServer *server, const UiMessage *msg) {
    const char *number = last_attribute(msg, "num");
    const char *state_text = last_attribute(msg, "state");
    if (number == nullptr || state_text == nullptr) return;
    ATA_LOG(4, "num=%s state=%s", log_text(number).text, log_text(state_text).text);
    const bool number_ok = member_number_ok(number);
    int32_t state = 0;
    if (!number_ok || !member_state_value(state_text, &state)) {
        refuse_report(number, state_text, number_ok);
        return;
    }
    GroupMember *member = search_exist_num(server->members, number);
    if (member == nullptr) {
        add_member(server, number, state);
    } else {
        update_member(member, state);
    }
    choose_forward_target();
}

void cli_expiry(void *context) {
    auto *member = static_cast<GroupMember *>(context);
    ATA_LOG(3, "CHECK POINT");
    call_forward(member->number, CCFC_ERASE);  // only when the module forwards to it
    datalist_remove_data(member->server->members, member);
    release_member(member);
    choose_forward_target();
}
