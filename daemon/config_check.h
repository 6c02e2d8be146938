// The settings the daemon reads, checked for values it would take silently in a way the
// operator did not mean: one fault per bad or contradictory value, with what the daemon does
// instead.  "ata-tool config check" prints them; the daemon logs each at level 2 when it
// starts (the same line).
#pragma once

#include <string>
#include <vector>

struct ConfigFault {
    std::string key;      // the key, or the file ("/tmp/digit_map line 3")
    std::string value;    // as stored (control characters escaped, cut to 64 characters)
    std::string problem;  // what is wrong
    std::string instead;  // what the daemon does with it
};

// The faults of the store (and of the digit map file when it is in use) under the root.
std::vector<ConfigFault> check_config();

// KEY "VALUE": PROBLEM; INSTEAD
std::string config_fault_line(const ConfigFault &fault);

// Logs every fault at level 2 ("FAILED: setting ...").
void log_config_faults();
