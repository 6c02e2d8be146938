#include "group/group_forward.h"

#include <cstdio>
#include <cstring>

#include "group/group_members.h"
#include "group/group_server.h"
#include "group/group_state.h"
#include "gsm/gsm.h"
#include "platform/log.h"

namespace {

constexpr size_t CCFC_NUMBER_MAX = 63;  // characters of the number written in the command

int push_cmd(const char *text, int interval_ms) {
    const GroupGsm &gsm = group_state().gsm;
    return gsm.push_cmd != nullptr ? gsm.push_cmd(text, interval_ms)
                                   : gsm_replace_cmd_kind(AtKind::FORWARD, text, interval_ms);
}

int login_state() {
    const GroupGsm &gsm = group_state().gsm;
    return gsm.login_state != nullptr ? gsm.login_state() : gsm_login_state();
}

bool module_forwards_to(const char *number) {
    return std::strcmp(group_state().forwarded_to, number) == 0;
}

}  // namespace

GroupMember *get_idle_cli() {
    GroupServer *server = group_state().svr;
    if (server == nullptr) return nullptr;
    for (datanode *node = datalist_first(server->members); node; node = datalist_next(node)) {
        auto *member = static_cast<GroupMember *>(datalist_itdata(node));
        if (member->state == 0 && (member->forward_target || module_forwards_to(member->number)))
            return nullptr;  // the present forwarding stays
    }
    for (datanode *node = datalist_first(server->members); node; node = datalist_next(node)) {
        auto *member = static_cast<GroupMember *>(datalist_itdata(node));
        if (member->state != 0 || member->forward_target) continue;
        if (datalist_size(server->members) > 1) {
            // Unlinking recycles the node, so appending it again allocates nothing.
            datalist_remove_data(server->members, member);
            datalist_append(server->members, member);
        }
        return member;
    }
    return nullptr;
}

bool call_forward(const char *number, int mode) {
    GroupState &state = group_state();
    const bool held = module_forwards_to(number);
    if ((mode == CCFC_REGISTER && held) || (mode == CCFC_ERASE && !held)) return true;
    char command[64 + CCFC_NUMBER_MAX];
    std::snprintf(command, sizeof command, "AT+CCFC=0,%d,\"%.63s\"", mode, number);
    if (push_cmd(command, CCFC_PAUSE_MS) < 0) return false;
    if (mode == CCFC_REGISTER) {
        std::snprintf(state.forwarded_to, sizeof state.forwarded_to, "%s", number);
    } else if (mode == CCFC_ERASE) {
        state.forwarded_to[0] = '\0';
    }
    return true;
}

void drop_waiting_forwarding() {
    const GroupGsm &gsm = group_state().gsm;
    if (gsm.drop_waiting != nullptr)
        gsm.drop_waiting();
    else if (gsm.push_cmd == nullptr)
        gsm_drop_cmds_of_kind(AtKind::FORWARD);
}

void choose_forward_target() {
    GroupMember *target = get_idle_cli();
    if (target == nullptr) return;
    ATA_LOG(3, "CHECK POINT");
    if (call_forward(target->number, CCFC_REGISTER) && login_state() > 0)
        target->forward_target = 1;
}

void group_set_gsm_for_tests(const GroupGsm &gsm) {
    group_state().gsm = gsm;
}
