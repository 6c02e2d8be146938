// Stand-in processes for the tests of killall.
#pragma once

#include <sys/types.h>

// Waits (real time, at most 5 s) until process `pid` runs with `argv0` as its first argument.
bool wait_for_command_line(pid_t pid, const char *argv0);
