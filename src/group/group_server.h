// The group server: a gateway with GROUP_MODE "SVR" keeps the list of live members of its
// group (group_members.h) and keeps its own GSM line forwarded to an idle one
// (group_forward.h).  It answers nothing but a member's Discovery.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "core/datalist.h"
#include "group/ui_message.h"

struct GroupServer {
    UiConnection connection;   // the socket on UDP port 45001, and the datagram being read
    datalist *members;         // GroupMember records; the order is the order of turns
    sockaddr_in peer_address;  // source of the datagram being handled
    socklen_t peer_address_length;
};

// Creates the server when GROUP_MODE is exactly "SVR" (the daemon calls it once at start-up):
// 0, and group_state().svr set; -1 when this gateway is no server or the server cannot be
// made ("listen sock failed!: %m", "SYS ERROR: %m").
int svr_create();

// Forgets which member the server's line is forwarded to: clears every member's forward
// target mark, and the number the module was last told to forward to, and drops the
// forwarding change still waiting in the AT queue (written later, it would forward to a
// member the server no longer takes for the target), so that the next choice sends
// "AT+CCFC" again.  The GSM module calls it on "RING" and after its default
// settings (they erase forwarding).  Does nothing to members without a server.
void reset_cli_cf();

// Input callback of the server's socket: one datagram, one message.
void svr_callback(void *server, int events, int fd);
// Answers a Discovery with "Discovery Discovery ui/1.0\naction:Ack\n\n" to its source.
void sendDiscoveryAck(GroupServer *server);

// ---- For tests -------------------------------------------------------------------------
// Releases the server, its members, every group client and the clients' timers, and
// restores every process-wide value of group mode (ports, interface list, counters).  Call it
// before the event loop is replaced: the timers it destroys belong to the current loop.
void group_reset_for_tests();
// The datagrams dropped as malformed since the last reset.
int group_malformed_count();
