// The soak's command line: soak --days N --seed S [--lines L] [--report FILE].
#pragma once

#include <cstdint>
#include <string>

struct SoakOptions {
    double days = 1;  // simulated days; fractions for short runs (0.02 is about half an hour)
    uint64_t seed = 1;
    int lines = 1;
    std::string report;    // the summary (and the violations) also go to this file
    bool verbose = false;  // --verbose: each violation with the traffic before it
    // --log N: the daemon's log lines up to level N on standard error; none by default (with
    // --verbose, the failed system calls: level 1).
    int log_level = -1;
    int daemon_log_threshold() const { return log_level >= 0 ? log_level : verbose ? 1 : 0; }
};

// False with a message in `error` for a wrong command line.
bool parse_soak_options(int argc, char **argv, SoakOptions &options, std::string &error);
constexpr const char *SOAK_USAGE =
    "usage: soak --days N --seed S [--lines L] [--report FILE] [--verbose] [--log LEVEL]";
