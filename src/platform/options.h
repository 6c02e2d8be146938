// The platform's own command-line options, read by app_init.
#pragma once

#include <string>

struct PlatformOptions {
    std::string root;            // --root DIR, else ATA_ROOT, else empty (the real root)
    int log_level = 4;           // --log-level N (1..4)
    bool log_to_syslog = false;  // --syslog, or --log-target syslog|stderr
    bool help = false;           // --help
    bool version = false;        // --version
};

// Reads argv (argv[0] is the program) and the environment.  0, or -1 with a message in
// `error` when an option is unknown or lacks its value.
int parse_platform_options(int argc, char **argv, PlatformOptions &options, std::string &error);

// The version of the build ("0.1.0"), which --version prints.
const char *platform_version();

// The text printed by --help for program `name`.
std::string platform_options_help(const char *name);
