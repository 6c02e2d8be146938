// Whose files the daemon believes.  A file or socket that another program leaves in a folder
// that everyone may write ("/tmp" on the board) could have been put there by any local user;
// it is believed only when it belongs to root or to the user the daemon runs as (a caller may
// name one more user of its own, as the agent link does with AGENT_USER).
#pragma once

#include <sys/types.h>

#include <optional>

// True when `owner` is root or the daemon's own (effective) user.
bool owner_trusted(uid_t owner);

// The user named by `name`: a decimal user id, or a user name of the system's user database.
// Nothing for an empty text or an unknown name.
std::optional<uid_t> user_named(const char *name);
