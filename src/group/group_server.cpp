#include "group/group_server.h"

#include <cstdlib>
#include <cstring>

#include "group/group_datagram.h"
#include "group/group_forward.h"
#include "group/group_members.h"
#include "group/group_ports.h"
#include "group/group_release.h"
#include "group/group_state.h"
#include "group/member_report.h"
#include "group/net_utils.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"

namespace {

constexpr char DISCOVERY_ACK[] = "action:Ack";

void release_server(GroupServer *server) {
    if (server == nullptr) return;
    close_group_socket(server->connection.socket);
    if (server->members != nullptr) {
        while (datalist_size(server->members) > 0) {
            void *member = nullptr;
            datalist_getdata(server->members, 0, &member);
            datalist_remove(server->members, 0);
            release_member(static_cast<GroupMember *>(member));
        }
        datalist_free(server->members);
        type_free(&datalist_typeinfo, server->members);
    }
    std::free(server);
}

void handle_message(GroupServer *server, const UiMessage *msg) {
    if (group_message_is(msg, GROUP_DISCOVERY)) {
        // An answer is never answered: two servers would answer each other for ever.
        if (!is_discovery_answer(msg)) sendDiscoveryAck(server);
        handle_keep_alive(server, msg);
    } else if (group_message_is(msg, GROUP_KEEP_ALIVE)) {
        handle_keep_alive(server, msg);
    }
}

}  // namespace

int svr_create() {
    const char *mode = getsyscfg("GROUP_MODE");
    if (mode == nullptr || std::strcmp(mode, "SVR") != 0) return -1;
    auto *server = static_cast<GroupServer *>(std::calloc(1, sizeof(GroupServer)));
    if (server == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    server->connection.socket = socket_init(group_server_port());
    if (server->connection.socket < 0) {
        ATA_LOG(4, "listen sock failed!: %m");
        release_server(server);
        return -1;
    }
    register_sock(server->connection.socket, 1, server, svr_callback);
    server->members = create_datalist();
    if (server->members == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        release_server(server);
        return -1;
    }
    datalist_init(server->members);
    ATA_LOG(4, "group server created!");
    group_state().svr = server;
    return 0;
}

void svr_callback(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    auto *server = static_cast<GroupServer *>(context);
    int received = receive_group_datagram(&server->connection, fd, &server->peer_address,
                                          &server->peer_address_length);
    UiMessage msg{};
    if (read_group_message(&server->connection, received, &msg) <= 0) return;
    handle_message(server, &msg);
    release_uimsg_body(&msg);
}

void sendDiscoveryAck(GroupServer *server) {
    char message[GROUP_MESSAGE_ROOM];
    int length = build_group_message(message, GROUP_DISCOVERY, DISCOVERY_ACK);
    if (length < 0 || sendto(server->connection.socket, message, static_cast<size_t>(length), 0,
                             reinterpret_cast<const sockaddr *>(&server->peer_address),
                             server->peer_address_length) < 0) {
        ATA_LOG(4, "Send discovery error.");
    }
}

void reset_cli_cf() {
    GroupState &state = group_state();
    state.forwarded_to[0] = '\0';
    if (state.svr == nullptr) return;
    drop_waiting_forwarding();
    for (datanode *node = datalist_first(state.svr->members); node; node = datalist_next(node)) {
        static_cast<GroupMember *>(datalist_itdata(node))->forward_target = 0;
    }
}

int group_malformed_count() {
    return group_state().malformed;
}

void release_group_server() {
    GroupState &state = group_state();
    release_server(state.svr);
    state.svr = nullptr;
}
