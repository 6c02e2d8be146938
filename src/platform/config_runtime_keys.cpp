/*
 * Answers "@" keys at read time: the version by exact match, otherwise an interface name cut from
 * the key and looked up in the address list.
 */
#include "platform/config_runtime_keys.h"

#include <net/if.h>

#include <string_view>

#include "platform/interfaces.h"

namespace {

constexpr std::string_view VERSION_KEY = "@version";
constexpr std::string_view IP_SUFFIX = "_ip";

// "eth0" out of "@eth0_ip"; empty when the key has not that shape.
std::string_view interface_of_ip_key(std::string_view key) {
    if (key.size() <= 1 + IP_SUFFIX.size() || !key.ends_with(IP_SUFFIX)) return {};
    // "@eth0_ip" has 8 characters: 8 - 1 - 3 leaves the 4 of "eth0".
    std::string_view name = key.substr(1, key.size() - 1 - IP_SUFFIX.size());
    // IFNAMSIZ counts the closing NUL, so a name must be shorter than it.
    if (name.size() >= IFNAMSIZ) return {};
    return name;
}

std::optional<std::string> interface_ip(std::string_view name) {
    for (const InterfaceAddress &item : list_ipv4_interfaces())
        if (item.name == name) return ipv4_text(item.address);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> runtime_config_value(const char *key) {
    // Null is turned away here too, before a string_view is built from it.
    if (!is_runtime_key(key)) return std::nullopt;
    const std::string_view text(key);
    if (text == VERSION_KEY) return std::string(ATA_VERSION);
    const std::string_view name = interface_of_ip_key(text);
    if (name.empty()) return std::nullopt;
    return interface_ip(name);
}
