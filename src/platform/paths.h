// The fixed paths of the board ("/dev/ttyS0", "/tmp/digit_map", ...) resolved under the root
// directory given with --root or ATA_ROOT.  "/proc" is never moved.
#pragma once

#include <string>

// Sets the root directory; an empty text or "/" means the real root.
void set_root_dir(const std::string &dir);
const std::string &root_dir();

// Maps a fixed absolute path of the system to the path under the root.
std::string root_path(const char *fixed_path);
