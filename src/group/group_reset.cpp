#include "group/group_release.h"
#include "group/group_server.h"
#include "group/group_state.h"

void group_reset_for_tests() {
    release_group_server();
    release_group_clients();
    group_state() = GroupState{};
}
