/*
 * Copies the tree under usr/au of ATA_PROMPTS_DIR into the same place under a root, overwriting
 * older files; filesystem errors come back as false, not as exceptions.
 */
#include "sim_prompts.h"

#include <filesystem>

const char *sim_prompts_dir() {
    return ATA_PROMPTS_DIR;
}

bool sim_install_prompts(const std::string &root_dir) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(ATA_PROMPTS_DIR) / "usr" / "au";
    const fs::path to = fs::path(root_dir) / "usr" / "au";
    std::error_code error;
    if (!fs::is_directory(from, error)) return false;
    fs::create_directories(to, error);
    if (error) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}
