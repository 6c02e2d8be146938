#include "group/group_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "group/group_datagram.h"
#include "group/group_ports.h"
#include "group/group_release.h"
#include "group/group_state.h"
#include "group/interface_list.h"
#include "group/net_utils.h"
#include "platform/config_store.h"
#include "platform/log.h"

namespace {

void release_client(GroupClient *client) {
    if (client == nullptr) return;
    close_group_socket(client->connection.socket);
    std::free(client->number);
    std::free(client);
}

void discovery_expired(void *client) {
    sendDiscovery(static_cast<GroupClient *>(client));
}

void keepalive_expired(void *client) {
    keepAlive(static_cast<GroupClient *>(client));
}

// The two periodic timers, now this client's (the previous client's are released).
void take_timers(GroupClient *client) {
    GroupState &state = group_state();
    destroy_timer(state.keepalive);
    destroy_timer(state.discovery);
    state.keepalive = create_timer(KEEPALIVE_INTERVAL_MS, client, keepalive_expired);
    state.discovery = create_timer(DISCOVERY_INTERVAL_MS, client, discovery_expired);
}

// Attributes of both messages: the number and the line's hook state; the KeepAlive's end with
// a line feed of their own (so that the message ends with three).
void format_report(const GroupClient *client, bool keep_alive, char (&out)[UI_BUFFER_SIZE]) {
    std::snprintf(out, sizeof out, "num: %s\nstate: %d%s", client->number,
                  client->channel->hook_state, keep_alive ? "\n" : "");
}

void use_server(GroupClient *client) {
    GroupState &state = group_state();
    state.svr_addr = &client->server_address;
    state.addr_len = client->server_address_length;
}

// GROUP_SVR: the client reports to the server it names (port 45001 when it gives none).  A
// text that does not parse leaves the client without server, silent.
void configure_server(GroupClient *client, const char *text) {
    if (sock_aton(text, &client->server_address, sizeof client->server_address) < 0) return;
    if (client->server_address.sin_port == 0)
        client->server_address.sin_port = htons(group_server_port());
    client->server_address_length = sizeof client->server_address;
    client->configured_server = true;
    use_server(client);
    keepAlive(client);
}

}  // namespace

GroupClient *cli_create(LineChannel *channel) {
    const char *mode = getsyscfg("GROUP_MODE");
    if (channel == nullptr || mode == nullptr || std::strcmp(mode, "CLI") != 0) return nullptr;
    const uint16_t port = group_client_port(channel->line);
    if (port == 0) return nullptr;
    auto *client = static_cast<GroupClient *>(std::calloc(1, sizeof(GroupClient)));
    if (client == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        return nullptr;
    }
    client->connection.socket = -1;
    client->channel = channel;
    const char *number = getsyscfg("GSM_NUMBER");
    if (number == nullptr || number[0] == '\0' || (client->number = strdup(number)) == nullptr) {
        release_client(client);
        return nullptr;
    }
    client->connection.socket = socket_init(port);
    if (client->connection.socket < 0) {
        ATA_LOG(4, "listen sock failed!: %m");
        release_client(client);
        return nullptr;
    }
    register_sock(client->connection.socket, 1, client, cli_callback);
    group_state().clients.push_back(client);
    take_timers(client);
    const char *server = getsyscfg("GROUP_SVR");
    if (server == nullptr || server[0] == '\0') {
        sendDiscovery(client);
    } else {
        configure_server(client, server);
    }
    return client;
}

void sendDiscovery(GroupClient *client) {
    char attributes[UI_BUFFER_SIZE];
    format_report(client, false, attributes);
    char message[GROUP_MESSAGE_ROOM];
    int length = build_group_message(message, GROUP_DISCOVERY, attributes);
    if (length >= 0) {
        ATA_LOG(4, "\n%s", message);
        if (broadcast(client->connection.socket, message, static_cast<size_t>(length), 0,
                      group_server_port()) < 0)
            ATA_LOG(4, "Send discovery error.");
    }
    start_timer(group_state().discovery, -1);
}

int keepAlive(GroupClient *client) {
    if (client == nullptr) return -1;
    GroupState &state = group_state();
    char attributes[UI_BUFFER_SIZE];
    format_report(client, true, attributes);
    char message[GROUP_MESSAGE_ROOM];
    int length = build_group_message(message, GROUP_KEEP_ALIVE, attributes);
    if (length >= 0 && state.svr_addr != nullptr) {
        ATA_LOG(4, "\n%s", message);
        if (sendto(client->connection.socket, message, static_cast<size_t>(length), 0,
                   reinterpret_cast<const sockaddr *>(state.svr_addr), state.addr_len) < 0)
            ATA_LOG(4, "Send start call: %m");
    }
    start_timer(state.keepalive, -1);
    return 0;
}

void cli_callback(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    auto *client = static_cast<GroupClient *>(context);
    sockaddr_in source{};
    socklen_t source_length = 0;
    int received = receive_group_datagram(&client->connection, fd, &source, &source_length);
    UiMessage msg{};
    if (read_group_message(&client->connection, received, &msg) <= 0) return;
    if (group_message_is(&msg, GROUP_DISCOVERY) && !client->configured_server) {
        stop_timer(group_state().discovery);
        client->server_address = source;
        client->server_address_length = source_length;
        use_server(client);
        keepAlive(client);
    }
    release_uimsg_body(&msg);
}

void release_group_clients() {
    GroupState &state = group_state();
    for (GroupClient *client : state.clients) release_client(client);
    state.clients.clear();
    destroy_timer(state.keepalive);
    destroy_timer(state.discovery);
    state.keepalive = nullptr;
    state.discovery = nullptr;
    state.svr_addr = nullptr;
    state.addr_len = 0;
}
