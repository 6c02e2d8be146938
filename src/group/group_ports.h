// The UDP ports of group mode.  The server listens on 45001.  The client of line 0 uses 45000;
// the clients of lines 1 to 7 use 45002 to 45008, so that no client ever shares the server's
// port (a client there would take the other members' broadcasts for the server's answer).
#pragma once

#include <cstdint>

constexpr uint16_t GROUP_PORT_BASE = 45000;
constexpr int GROUP_MAX_LINES = 8;  // lines 0 to 7

// 45001.
uint16_t group_server_port();
// 45000 for line 0, 45001 + line for lines 1 to 7; 0 for a line outside 0 to 7.
uint16_t group_client_port(int line);

// ---- For tests -------------------------------------------------------------------------
// Moves every group port by the same amount: the server to base + 1, the clients to base and
// base + 1 + line.  group_reset_for_tests restores 45000.
void group_set_port_base_for_tests(uint16_t base);
