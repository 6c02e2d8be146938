// The factory defaults file of the configuration store, "/etc/syscfg/defaults" under the root.
//
// One setting per line, KEY=VALUE: the key is the text before the first '=' (not empty, no
// white space, not an "@" key); the value is everything after it, taken as it stands (it may
// be empty or hold further '=').  A line feed ends a line; a carriage return before it is
// dropped.  Empty lines, lines of white space only and lines whose first character is '#'
// are skipped.  Any other line (no '=', a bad key, a NUL octet, longer than 4096 octets) is
// skipped with a level-2 "FAILED" line.  A key given twice keeps its last value.
#pragma once

#include <string>
#include <utility>
#include <vector>

constexpr const char *CONFIG_DEFAULTS_FILE = "/etc/syscfg/defaults";

using ConfigSettings = std::vector<std::pair<std::string, std::string>>;

// Reads the file at `path` (already resolved under the root) into `settings`, in file order.
// 0, or -1 with a level-1 "SYS ERROR" line when the file cannot be opened or read.
int read_config_defaults(const std::string &path, ConfigSettings &settings);
