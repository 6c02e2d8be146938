// The process-wide values of group mode, kept together so that a test can start from fresh
// ones (group_reset_for_tests).  The server and the clients themselves are in
// group_server.h and group_client.h.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "group/group_forward.h"
#include "group/group_ports.h"
#include "group/interface_list.h"
#include "platform/event_loop.h"
#include "platform/log_burst.h"

struct GroupServer;
struct GroupClient;

// Longest member number accepted: digits with one optional leading "+".
constexpr size_t GROUP_NUMBER_MAX = 20;

struct GroupState {
    // Server side: the one group server, or null when this gateway is none.
    GroupServer *svr = nullptr;
    // The number that the module forwards the server's calls to, "" for none: what the last
    // "AT+CCFC" registration left, until an erasure, the module's default settings or a RING.
    char forwarded_to[GROUP_NUMBER_MAX + 1] = "";

    // Client side: the timers of the client created last, and the server address in use
    // (pointing at a client's server address field; null until the server is known).
    TimerHandle keepalive = nullptr;
    TimerHandle discovery = nullptr;
    const sockaddr_in *svr_addr = nullptr;
    socklen_t addr_len = 0;
    // Every client made (one per channel; channels live as long as the process), kept so
    // that a test can release them.
    std::vector<GroupClient *> clients;

    // Datagrams that were not a whole, well-formed message, dropped by server or client.
    int32_t malformed = 0;
    // Refused datagrams and member reports, logged once per burst of the same.
    LogBurst malformed_burst{};
    LogBurst refused_report_burst{};

    uint16_t port_base = GROUP_PORT_BASE;
    InterfaceLister interface_lister = nullptr;  // null: the system's own list
    GroupGsm gsm{};                              // null functions: the GSM module's own
};

GroupState &group_state();
