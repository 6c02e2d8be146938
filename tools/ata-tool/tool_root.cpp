/*
 * Moves the process to another root and restores the old one on destruction, closing the store
 * before each switch so it is not left open across a change of root.
 */
#include "tool_root.h"

#include <cstdlib>

#include "platform/config_store.h"
#include "platform/paths.h"

RootScope::RootScope(const std::optional<std::string> &root) {
    const char *env_root = std::getenv("ATA_ROOT");
    if (root) {
        move_to(*root);
    } else if (env_root != nullptr && *env_root != '\0') {
        move_to(env_root);
    }
}

RootScope::~RootScope() {
    if (!moved_) return;
    syscfg_close();
    set_root_dir(saved_);
}

void RootScope::move_to(const std::string &dir) {
    saved_ = root_dir();
    moved_ = true;
    syscfg_close();
    set_root_dir(dir);
}
