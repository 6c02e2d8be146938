// The VoIP agent link's process-wide values, kept together so that a test can start afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log_burst.h"
#include "voip/ipp_callback.h"
#include "voip/voip_peers.h"

struct AgentLinkEntry {
    IppCallback *record;
    std::string socket_path;  // the bound socket file, under the root
};

struct VoipState {
    std::vector<AgentLinkEntry> links;  // every link that exists, in creation order
    uint64_t stranger_datagrams = 0;    // datagrams dropped because of their sender
    uint64_t oversized_datagrams = 0;   // datagrams dropped because of their length
    // Refused input, logged once per burst of the same.
    LogBurst stranger_burst{};
    LogBurst oversized_burst{};
    LogBurst unknown_control_burst{};
    LogBurst stranger_peer_burst{};
    LogBurst agent_user_burst{};
    LogBurst long_line_burst{};
    int ipin_read_fd = -1;   // the control pipe, read end
    int ipin_write_fd = -1;  // held open so the pipe never reports end of file
    VoipPeers peers{};
};

VoipState &voip_state();

// Datagrams dropped so far because they came from another socket than the line's agent.
uint64_t voip_stranger_datagrams();
// Datagrams dropped so far because they were longer than AGENT_DATAGRAM_SIZE.
uint64_t voip_oversized_datagrams();

// Releases every link (socket, registration, socket file, record) and the control pipe's
// descriptors, and forgets the peers and the counters: fresh state for a test.
void voip_reset_for_tests();
