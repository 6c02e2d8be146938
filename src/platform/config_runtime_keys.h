// The configuration keys beginning with "@": runtime values that the platform supplies at
// read time and that are never stored.  "@version" is the build's version; "@<interface>_ip"
// ("@eth0_ip", "@ppp0_ip", "@lo_ip") is the first IPv4 address of that interface while it is up,
// from the interface list of platform/interfaces.h read anew at every read.
#pragma once

#include <optional>
#include <string>

inline bool is_runtime_key(const char *key) {
    return key != nullptr && key[0] == '@';
}

// The value of a runtime key now, or nullopt when it has none (an unknown "@" key, an
// interface that is absent, down or without an IPv4 address).
std::optional<std::string> runtime_config_value(const char *key);
