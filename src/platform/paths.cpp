/*
 * Holds one process-wide root prefix and puts it before absolute paths; the prefix is stored
 * without trailing slashes, so "/" becomes empty and joining adds no second slash.
 */
#include "platform/paths.h"

#include <cstring>

namespace {

std::string &root_storage() {
    static std::string root;  // empty: the real root
    return root;
}

bool is_under_proc(const char *path) {
    // The character after "/proc" decides: "/proc/net" stays put, "/process" is moved.
    return std::strncmp(path, "/proc", 5) == 0 && (path[5] == '\0' || path[5] == '/');
}

}  // namespace

void set_root_dir(const std::string &dir) {
    std::string cleaned = dir;
    while (!cleaned.empty() && cleaned.back() == '/') cleaned.pop_back();
    root_storage() = cleaned;
}

const std::string &root_dir() {
    static const std::string slash = "/";
    return root_storage().empty() ? slash : root_storage();
}

std::string root_path(const char *fixed_path) {
    if (fixed_path == nullptr) return {};
    if (root_storage().empty() || fixed_path[0] != '/' || is_under_proc(fixed_path))
        return fixed_path;
    return root_storage() + fixed_path;
}
