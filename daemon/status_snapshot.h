// What the status file shows (daemon/status_file.h), taken from the running subsystems: a
// fixed record, cheap to take and to compare, so that the daemon can look at it after every
// turn of its loop and write the file only when something changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "daemon/startup.h"
#include "group/group_state.h"

struct LineSnapshot {
    bool present;
    const char *state;  // a state name constant, or null
    int32_t hook;
    int32_t agent;
    int32_t login;
    int32_t ringing;
    bool operator==(const LineSnapshot &) const = default;
};

enum class GroupMode : int32_t { OFF, SERVER, CLIENT };

struct DaemonSnapshot {
    int32_t lines;
    LineSnapshot line[ATA_MAX_LINES];
    const char *gsm_state;  // a state name constant, or null
    int32_t gsm_login;
    int32_t queue;
    GroupMode group_mode;
    int32_t members;
    char forwarded[GROUP_NUMBER_MAX + 1];
    uint32_t group_server_ip;  // network order; 0 with port 0 while none is known
    uint16_t group_server_port;
    bool sms_on;
    uint32_t sms_server_ip;  // network order
    uint16_t sms_server_port;
    int32_t sms_sends;
    int32_t sms_busy;
    bool operator==(const DaemonSnapshot &) const = default;
};

// The subsystems' values now.
DaemonSnapshot take_snapshot();

// The status file's text for `snapshot` of process `pid`, in `buffer` (at most `size` - 1
// characters and a terminating zero): its length.
size_t format_snapshot(const DaemonSnapshot &snapshot, int pid, char *buffer, size_t size);
