// The members of a group server: one record per GSM number heard, alive until 65 seconds pass
// without a Discovery or KeepAlive from it.
#pragma once

#include <cstdint>

#include "core/datalist.h"
#include "group/ui_message.h"
#include "platform/event_loop.h"

struct GroupServer;

constexpr uint64_t MEMBER_EXPIRY_MS = 65000;
constexpr int GROUP_MEMBERS_MAX = 32;  // members kept; reports of further numbers are refused

struct GroupMember {
    GroupServer *server;
    TimerHandle expiry_timer;  // MEMBER_EXPIRY_MS, callback cli_expiry; restarted by reports
    char *number;              // owned; the member's key, compared exactly
    int32_t state;             // 0 idle (on hook), 1 in use, other values as reported
    int32_t forward_target;    // 1 while the server's line is forwarded to this member
};

// Applies a member's report: the last "num..." and "state..." attributes.  A report without
// either, with a number that is not a phone number (member_number_ok) or with a state that is
// not a number, is ignored (the last two with a log line).  A new number makes a new member at
// the end of the list (at most GROUP_MEMBERS_MAX; further ones refused with a log line).
void handle_keep_alive(GroupServer *server, const UiMessage *msg);

// The first member whose number equals `number`, or null.
GroupMember *search_exist_num(const datalist *members, const char *number);

// A new member (not yet in the list) with its expiry timer started, or null ("SYS ERROR: %m").
GroupMember *client_create(GroupServer *server, const char *number, int32_t state);

// Expiry timer callback: the member has been silent for 65 seconds and leaves the list.
void cli_expiry(void *member);

// Releases a member that is out of the list: its timer, its number, its record.
void release_member(GroupMember *member);
