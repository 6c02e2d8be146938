/*
 * Puts shell scripts in place of system programs under the simulated root, so that running one
 * only adds a line to a shared log. install_sim_programs() writes them, and the other functions
 * read the log back. It is appended to and not emptied on installation, so earlier runs under the
 * same root still count.
 */
#include "sim/sim_programs.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/paths.h"

namespace {

bool write_script(const char *fixed_path, const std::string &log) {
    const std::filesystem::path path = root_path(fixed_path);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::trunc);
    // One line per run: the path, then every argument after a blank.
    out << "#!/bin/sh\n"
        << "{ printf '%s' \"$0\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo; } >> '"
        << log << "'\n";
    // Closing flushes the text, so a write error shows in the check below, before the script is
    // made executable.
    out.close();
    if (!out) return false;
    return chmod(path.c_str(), 0755) == 0;
}

}  // namespace

bool install_sim_programs() {
    const std::filesystem::path log = root_path(SIM_PROGRAM_LOG);
    std::error_code error;
    std::filesystem::create_directories(log.parent_path(), error);
    return write_script("/sbin/reboot", log.string()) &&
           write_script("/usr/bin/set_gain", log.string());
}

std::vector<std::string> sim_program_runs() {
    std::vector<std::string> lines;
    // A log that does not exist yet yields no lines, the same as no runs.
    std::ifstream in(root_path(SIM_PROGRAM_LOG));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads before it first sleeps, so runs already logged return at once and a limit of 0 still reads
// once. On timeout it returns what there is, so the caller must check the size.
std::vector<std::string> wait_for_program_runs(size_t count, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::vector<std::string> runs = sim_program_runs();
    while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runs = sim_program_runs();
    }
    return runs;
}
