/*
 * Chooses the folder that stands in for the board's root, makes it the process's root and fills
 * its configuration store. create() must succeed before lay_out(), whose paths go through
 * root_path(). The destructor removes the folder when create() made a temporary one and keep() was
 * not called.
 */
#include "sim_root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/config_store.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *ROOT_FOLDERS[] = {"/etc/syscfg", "/var/log"};
constexpr const char *STORE_FILE = "/etc/syscfg/syscfg.db";

std::string temporary_parent() {
    const char *tmpdir = std::getenv("TMPDIR");
    // TMPDIR is taken when it is absolute and at most 60 characters long: "/ata-sim.XXXXXX" adds
    // 15, so the finished root stays within the limit of 80.
    if (tmpdir != nullptr && tmpdir[0] == '/' && std::strlen(tmpdir) + 20 <= SIM_ROOT_MAX_LENGTH)
        return tmpdir;
    return "/tmp";
}

bool write_defaults(const ConfigSettings &defaults, std::string &error) {
    const std::string path = root_path(CONFIG_DEFAULTS_FILE);
    std::error_code ignored;
    if (fs::exists(path, ignored)) return true;
    std::ofstream out(path, std::ios::trunc);
    out << "# Factory settings of the simulated board (made by ata-sim).\n";
    for (const auto &[key, value] : defaults) out << key << '=' << value << '\n';
    // Closing flushes the buffer, so the test below also catches a write that fails late, as on a
    // full disk.
    out.close();
    if (out) return true;
    error = "cannot write " + path;
    return false;
}

bool fill_store(int lines, const ConfigSettings &defaults, std::string &error) {
    if (!write_defaults(defaults, error)) return false;
    std::error_code ignored;
    // The defaults file must be there before this, since the store is filled from it. A store from
    // an earlier run in the same root is kept.
    if (!fs::exists(root_path(STORE_FILE), ignored) && syscfg_reset() != 0) {
        error = "cannot fill the store from " + root_path(CONFIG_DEFAULTS_FILE);
        return false;
    }
    if (setsyscfg("TELPORT", std::to_string(lines).c_str()) != 0) {
        error = "cannot write TELPORT to the store";
        return false;
    }
    return true;
}

}  // namespace

SimRoot::~SimRoot() {
    if (!temporary_ || keep_ || dir_.empty()) return;
    syscfg_close();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

bool SimRoot::create(const std::string &dir, std::string &error) {
    std::error_code failure;
    if (dir.empty()) {
        std::string pattern = temporary_parent() + "/ata-sim.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a temporary root: " + std::string(std::strerror(errno));
            return false;
        }
        dir_ = pattern;
        // Set as soon as the folder exists, so that after a failure further down the destructor
        // still removes it.
        temporary_ = true;
    } else {
        // Normalising turns "/tmp/.." into "/", which the check below refuses. "/tmp/x/" keeps its
        // last slash through it, so that is cut off next.
        dir_ = fs::absolute(dir, failure).lexically_normal().string();
        if (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    }
    // The board's stand-ins would replace the host's own /sbin/reboot.
    if (dir_.empty() || dir_ == "/") {
        error = "the real root cannot hold a simulated board";
        return false;
    }
    if (dir_.size() > SIM_ROOT_MAX_LENGTH) {
        error = "the root " + dir_ + " is longer than " + std::to_string(SIM_ROOT_MAX_LENGTH) +
                " characters: its socket paths would not fit";
        return false;
    }
    if (!temporary_) fs::create_directories(dir_, failure);
    if (failure || !fs::is_directory(dir_)) {
        error = "cannot use " + dir + " as the root";
        return false;
    }
    set_root_dir(dir_);
    syscfg_close();
    return true;
}

bool SimRoot::lay_out(int lines, const ConfigSettings &defaults, std::string &error) {
    std::error_code failure;
    for (const char *folder : ROOT_FOLDERS) {
        fs::create_directories(root_path(folder), failure);
        if (failure) {
            error = "cannot make " + root_path(folder) + ": " + failure.message();
            return false;
        }
    }
    return fill_store(lines, defaults, error);
}
