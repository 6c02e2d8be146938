// The group client: a gateway with GROUP_MODE "CLI" makes itself known to the group server
// and keeps it informed of its GSM number and of whether each line is in use.  It finds the
// server by broadcasting "Discovery" every 6 s until one answers (or reports to the server
// that GROUP_SVR names), then sends "KeepAlive" every 30 s and at once on every hook change.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "core/line_channel.h"
#include "group/ui_message.h"

constexpr uint64_t DISCOVERY_INTERVAL_MS = 6000;
constexpr uint64_t KEEPALIVE_INTERVAL_MS = 30000;

// One per channel in client mode.  The periodic timers and the server address in use are
// process-wide (group_state.h): the client created last owns the timers, and every client
// reports to the same server.
struct GroupClient {
    UiConnection connection;  // the socket on the line's client port (group_ports.h)
    LineChannel *channel;
    char *number;                     // owned copy of GSM_NUMBER
    sockaddr_in server_address;       // GROUP_SVR, or the source of the Discovery answer
    socklen_t server_address_length;  // 0 while unknown
    bool configured_server;           // GROUP_SVR named the server: no answer replaces it
};

// The channel's client when GROUP_MODE is exactly "CLI" and GSM_NUMBER is set, else null.
// Reports to GROUP_SVR at once when it is set, else broadcasts the first Discovery.
GroupClient *cli_create(LineChannel *channel);

// Sends a KeepAlive with the channel's hook state to the server, once the server is known,
// and restarts the 30-second period.  Called after every change of the channel's hook state.
// 0, or -1 for a null client (a channel that is no group client), which sends nothing.
int keepAlive(GroupClient *client);

// Broadcasts a Discovery on every interface and restarts the 6-second period.
void sendDiscovery(GroupClient *client);

// Input callback of a client's socket: a Discovery answer makes its source the server.
void cli_callback(void *client, int events, int fd);
