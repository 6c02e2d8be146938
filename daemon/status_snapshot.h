// What the status file shows (daemon/status_file.h), taken from the running subsystems: a
// fixed record, cheap to take and to compare, so that the daemon can look at it after every
// turn of its loop and write the file only when something a reader needs changed.  Nothing in
// it moves while the gateway is idle (no queue lengths, no clocks: times are the moments
// things happened).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "daemon/call_record.h"
#include "daemon/startup.h"
#include "group/group_members.h"
#include "group/group_state.h"

struct LineSnapshot {
    bool present;
    const char *words;    // the call state in words (line_state_words), or null
    const char *machine;  // the state machine's state name, or null
    int32_t hook;
    int32_t agent;
    int32_t login;
    int32_t ringing;
    bool in_call;
    CallRecord call;  // the call in progress, else the last one (`has_last`)
    bool has_last;
    int64_t since;
    bool operator==(const LineSnapshot &other) const;  // lines that are absent are equal
};

enum class GroupMode : int32_t { OFF, SERVER, CLIENT };

struct MemberSnapshot {
    char number[GROUP_NUMBER_MAX + 1];
    int32_t state;
    int32_t forward_target;
    bool operator==(const MemberSnapshot &other) const;
};

struct GsmSnapshot {
    bool port_open;
    bool answered;        // the module sent something since the port was opened
    const char *words;    // module_state_words
    const char *machine;  // a state name constant, or null
    int32_t login;
    int32_t restarts;
    int64_t started;
    bool operator==(const GsmSnapshot &) const = default;
};

struct CountSnapshot {
    int32_t calls[CALL_OUTCOMES];
    uint32_t sms_received;
    uint32_t sms_sent;
    uint32_t sms_failed;
    uint64_t strangers;  // datagrams refused for their sender (agent sockets, SMS server link)
    int32_t malformed;   // group datagrams that were no whole message
    bool operator==(const CountSnapshot &) const = default;
};

struct DaemonSnapshot {
    int64_t started;
    int32_t lines;
    LineSnapshot line[ATA_MAX_LINES];
    GsmSnapshot gsm;
    GroupMode group_mode;
    int32_t members;
    MemberSnapshot member[GROUP_MEMBERS_MAX];  // the first `members` (server)
    char forwarded[GROUP_NUMBER_MAX + 1];
    uint32_t group_server_ip;  // network order; 0 with port 0 while none is known
    uint16_t group_server_port;
    bool sms_on;
    bool sms_heard;          // the server has answered the client
    uint32_t sms_server_ip;  // network order
    uint16_t sms_server_port;
    int32_t sms_sends;
    int32_t sms_busy;
    CountSnapshot counts;
    // Texts compared as texts, members only as many as there are: the daemon compares a
    // snapshot with the last one after every turn of its loop.
    bool operator==(const DaemonSnapshot &other) const;
};

// The subsystems' values now.
DaemonSnapshot take_snapshot();

// The status file's text for `snapshot` of process `pid`, in `buffer` (at most `size` - 1
// characters and a terminating zero): its length.
size_t format_snapshot(const DaemonSnapshot &snapshot, int pid, char *buffer, size_t size);

// The same text, formatting again only the lines and the rest (module, group, SMS server,
// counters) whose values changed since its last text: a call changes one line's part.
class StatusTextCache {
  public:
    size_t format(const DaemonSnapshot &snapshot, int pid, char *buffer, size_t size);
    void clear();  // the next text is formatted whole

  private:
    bool valid_ = false;
    DaemonSnapshot last_{};
    std::string lines_[ATA_MAX_LINES];
    std::string rest_;
};

// The SMS counters, kept by the daemon's hooks on the module's SMS reports.
void count_sms_received();
void count_sms_result(int failed);
void sms_counts_reset_for_tests();
