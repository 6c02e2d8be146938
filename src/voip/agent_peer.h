// Whether the agent's socket file of a line may be believed.  "/tmp/.ippui_cli%d" lies in a
// folder that every local user may write: while the agent is down anyone can bind its path
// and would then be sent the line's calls and be heard as the agent.  The daemon talks to the
// file only when it belongs to root, to the daemon's own user, or to the user named by the
// setting AGENT_USER (the user the agent runs as: a user name or a decimal uid; root when
// absent).
#pragma once

#include <sys/types.h>

struct IppCallback;

// The user AGENT_USER names, root when absent; an unknown name adds nobody (logged once a
// burst).
uid_t agent_user();

enum class AgentPeer {
    TRUSTED,   // the file belongs to one of the users above
    ABSENT,    // no file at the path (the agent is down), or none that can be looked at
    STRANGER,  // another user's file: refused, with one log line per burst
};

AgentPeer check_agent_peer(const IppCallback *record);
