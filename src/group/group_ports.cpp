#include "group/group_ports.h"

#include "group/group_state.h"

uint16_t group_server_port() {
    return static_cast<uint16_t>(group_state().port_base + 1);
}

uint16_t group_client_port(int line) {
    if (line < 0 || line >= GROUP_MAX_LINES) return 0;
    const int offset = line == 0 ? 0 : 1 + line;
    return static_cast<uint16_t>(group_state().port_base + offset);
}

void group_set_port_base_for_tests(uint16_t base) {
    group_state().port_base = base;
}
