// The host's IPv4 interfaces as the system lists them now.  Used for the "@<interface>_ip"
// configuration keys, and by anything that needs an interface's address or broadcast.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

struct InterfaceAddress {
    std::string name;     // "eth0", "ppp0", "lo"
    in_addr address{};    // network byte order, as all three fields
    in_addr broadcast{};  // zero when the interface has no broadcast (loopback, point-to-point)
    in_addr netmask{};
};

// Every IPv4 address of every interface that is up, in the order the system gives them (an
// interface with several addresses appears once per address).  Empty, with a level-1 log line,
// when the list cannot be read.
std::vector<InterfaceAddress> list_ipv4_interfaces();

// Dotted-quad text of an address: "127.0.0.1".
std::string ipv4_text(in_addr address);
