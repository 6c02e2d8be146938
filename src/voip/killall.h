// Signalling processes by program name, as found under "/proc" (always the real one).
#pragma once

#include <sys/types.h>

#include <vector>

// The agent's program name.
constexpr const char *AGENT_PROGRAM_NAME = "mg";

// The ids of the processes whose program name (the first command-line argument after its last
// "/", or all of it without "/") is exactly `name`.  The calling process is never among them.
std::vector<pid_t> find_processes_named(const char *name);

// Sends `signal` to every process that find_processes_named finds.  Logs "cannot open /proc"
// when the process list cannot be read.
void killall(const char *name, int signal);
