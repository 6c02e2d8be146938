// One run of ata-sim: the root laid out, the board made, the daemon started, the script run
// on the event loop with the live timeline, the daemon ended, the report written.
#pragma once

#include <string>
#include <vector>

#include "sim_options.h"
#include "sim_script.h"

// How a run ended: the exit status of ata-sim.
constexpr int SIM_EXIT_HELD = 0;
constexpr int SIM_EXIT_FAILED = 1;
constexpr int SIM_EXIT_SETUP = 2;

// Runs `steps` with `options`; `program` is the daemon.  Prints the timeline and the summary
// to standard output and set-up errors to standard error.
int run_session(const SimOptions &options, const std::string &program,
                std::vector<ScriptStep> steps);
