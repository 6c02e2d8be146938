/*
 * Finds the folder of prompt files and copies it into a simulated root. A list of candidate
 * folders is built from the environment and the running program's place, and the first one holding
 * the mark file wins. Installing uses the same list again to say where it looked when nothing was
 * found.
 */
#include "sim_prompts.h"

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Every set of prompts holds this file (the build makes it first).
constexpr const char *PROMPT_MARK = "busy.au";
// How far above a program's folder the build folder may lie.
constexpr int BUILD_FOLDER_LEVELS = 3;

// The error_code form turns a missing or unreadable folder into false, where the other form could
// throw and end the search.
bool holds_prompts(const std::string &dir) {
    std::error_code ignored;
    return fs::is_regular_file(fs::path(dir) / PROMPT_MARK, ignored);
}

}  // namespace

std::string sim_program_dir() {
    std::error_code failure;
    const fs::path self = fs::read_symlink("/proc/self/exe", failure);
    return failure ? std::string() : self.parent_path().string();
}

std::vector<std::string> sim_prompt_candidates() {
    std::vector<std::string> out;
    const char *chosen = std::getenv("ATA_SIM_PROMPTS");
    if (chosen != nullptr && chosen[0] != '\0') out.emplace_back(chosen);
    const std::string self = sim_program_dir();
    // The remaining candidates are relative to the program, so without its folder only the
    // environment's choice is left.
    if (self.empty()) return out;
    out.push_back((fs::path(self) / ".." / "share" / "ata-sim" / "au").lexically_normal());
    fs::path up = self;
    // For a program in /b/build/sim this adds prompts/usr/au under /b/build/sim, /b/build, /b and
    // /. The paths are shortened as text only and need not exist.
    for (int level = 0; level <= BUILD_FOLDER_LEVELS; ++level, up = up / "..")
        out.push_back((up / "prompts" / "usr" / "au").lexically_normal());
    return out;
}

std::string sim_prompts_dir() {
    for (const std::string &candidate : sim_prompt_candidates())
        if (holds_prompts(candidate)) return candidate;
    return {};
}

bool sim_install_prompts(const std::string &root_dir, std::string &error) {
    const std::string from = sim_prompts_dir();
    if (from.empty()) {
        error = "no prompts (" + std::string(PROMPT_MARK) + " and the rest) in any of:";
        for (const std::string &candidate : sim_prompt_candidates()) error += " " + candidate;
        return false;
    }
    const fs::path to = fs::path(root_dir) / "usr" / "au";
    std::error_code failure;
    // The copy runs only if this succeeds; otherwise it would overwrite failure and hide the first
    // cause.
    fs::create_directories(to, failure);
    if (!failure)
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 failure);
    if (!failure) return true;
    error =
        "cannot copy the prompts from " + from + " to " + to.string() + ": " + failure.message();
    return false;
}
