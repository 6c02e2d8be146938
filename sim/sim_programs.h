// Stand-ins for the board's programs that the daemon starts ("/sbin/reboot",
// "/usr/bin/set_gain"): small scripts under the root that append one line per run to a log,
// the program's path under the root followed by its arguments, each after one blank.
#pragma once

#include <string>
#include <vector>

constexpr const char *SIM_PROGRAM_LOG = "/var/log/sim-programs.log";

// Writes the stand-ins (executable) under the root.  False when a file cannot be written.
bool install_sim_programs();

// The lines of the log so far (the programs run as separate processes: a test that expects a
// run waits for it with wait_for_program_runs).
std::vector<std::string> sim_program_runs();
// Waits, in real time and at most `limit_ms`, until the log holds `count` lines.
std::vector<std::string> wait_for_program_runs(size_t count, int limit_ms = 5000);
