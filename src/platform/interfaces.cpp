/*
 * Turns the system's linked interface list into a vector of copied values, so nothing returned
 * points into the list once it is freed.
 */
#include "platform/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

#include "platform/log.h"

namespace {

in_addr ipv4_of(const sockaddr *address) {
    if (address == nullptr || address->sa_family != AF_INET) return in_addr{};
    sockaddr_in ipv4{};  // copied: the list's sockaddr need not be aligned for sockaddr_in
    std::memcpy(&ipv4, address, sizeof ipv4);
    return ipv4.sin_addr;
}

}  // namespace

std::vector<InterfaceAddress> list_ipv4_interfaces() {
    std::vector<InterfaceAddress> interfaces;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        ATA_LOG(1, "SYS ERROR: getifaddrs: %m");
        return interfaces;
    }
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface can be listed with no address at all, so the null test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        InterfaceAddress item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.address = ipv4_of(entry->ifa_addr);
        item.netmask = ipv4_of(entry->ifa_netmask);
        // The broadcast field shares its storage with a point-to-point peer's address; the flag
        // tells which one it holds.
        if ((entry->ifa_flags & IFF_BROADCAST) != 0) item.broadcast = ipv4_of(entry->ifa_broadaddr);
        interfaces.push_back(item);
    }
    freeifaddrs(list);
    return interfaces;
}

std::string ipv4_text(in_addr address) {
    char text[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
    return text;
}
