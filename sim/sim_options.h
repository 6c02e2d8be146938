// The command line of ata-sim.
#pragma once

#include <string>
#include <vector>

constexpr int SIM_MAX_LINES = 8;

struct SimOptions {
    std::string root;         // --root DIR; empty: a fresh temporary root
    int lines = 1;            // --lines N
    std::string script;       // --script FILE; empty: the demonstration
    std::string audio_dir;    // --audio-dir DIR; empty: see sim_audio_dir
    std::string ata;          // --ata PATH: the daemon to run
    bool keep = false;        // --keep: a temporary root stays
    bool colour = true;       // --no-colour turns it off; a terminal is needed for it anyway
    bool print_demo = false;  // --print-demo
    bool help = false;        // --help
    bool version = false;     // --version
    std::vector<std::string> ata_arguments;  // after "--"
};

// 0, or -1 with `error` set.
int parse_sim_options(int argc, char **argv, SimOptions &options, std::string &error);
std::string sim_usage();
