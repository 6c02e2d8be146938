/*
 * Moves the process-wide root, store, devices and event loop onto a new directory, and back to "/"
 * at the end.
 */
#include "temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/paths.h"

TempRoot::TempRoot() {
    char pattern[] = "/tmp/ata-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = made != nullptr ? made : "/tmp";
    // Store and devices are dropped before the root moves, so nothing opened under the old root
    // lives on.
    syscfg_close();
    device_reset();
    set_root_dir(dir_);
    loop_use_virtual_clock();
}

TempRoot::~TempRoot() {
    syscfg_close();
    device_reset();
    loop_use_virtual_clock();
    set_root_dir("/");
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TempRoot::path(const char *fixed_path) const {
    // Plain joining: `fixed_path` must begin with "/".
    return dir_ + fixed_path;
}

void TempRoot::write_file(const char *fixed_path, const std::string &content) const {
    const std::filesystem::path target = path(fixed_path);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
}
