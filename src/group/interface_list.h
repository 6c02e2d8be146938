// The network interfaces that a group client broadcasts its Discovery on, read from the
// platform's interface list (platform/interfaces.h).
#pragma once

#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "platform/interfaces.h"

// Selection flags of get_ifi_infos.
constexpr int IFI_ALIAS = 1;        // include alias interfaces (a ":" in the name)
constexpr int IFI_LOOPBACK = 2;     // include loopback interfaces
constexpr int IFI_BROADCAST = 4;    // read broadcast addresses
constexpr int IFI_POINTOPOINT = 8;  // read point-to-point destinations
constexpr int IFI_NETMASK = 16;     // read netmasks

constexpr size_t IFI_NAME_SIZE = 16;

// One interface.  The flags are those the platform's list tells: IFF_UP always, IFF_BROADCAST
// for an interface with a broadcast address, IFF_LOOPBACK for a 127.0.0.0/8 address.  The
// platform's list carries no point-to-point destinations, so `destination` stays null.
struct InterfaceInfo {
    char name[IFI_NAME_SIZE];  // NUL-terminated, cut to 15 characters
    uint16_t flags;
    sockaddr_in *address;      // owned; carries the port of the socket given to get_ifi_infos
    sockaddr_in *netmask;      // owned, with IFI_NETMASK; else null
    sockaddr_in *broadcast;    // owned, with IFI_BROADCAST on a broadcast interface; else null
    sockaddr_in *destination;  // owned; null (see above)
    InterfaceInfo *next;
};

// The interfaces that are up, in the platform's order: IPv4 only; with a socket bound to one
// address, only that address's interface; aliases and loopback only when `flags` asks.  Null
// when the socket's own address cannot be read or nothing is selected.  An allocation failure
// ends the list where it stands.
InterfaceInfo *get_ifi_infos(int sock, int flags);
void free_ifi_infos(InterfaceInfo *list);

// Sends `data` from `sock` to the broadcast address of every interface, on `port`.  The
// result of the last send, or -1 ("FAILED" when no interface is listed; "SYS ERROR: %m" when
// broadcasting cannot be enabled or a send fails, which ends the round).
int broadcast(int sock, const void *data, size_t length, int flags, uint16_t port);

// ---- For tests -------------------------------------------------------------------------
// Replaces the system's interface list (null restores it).  group_reset_for_tests restores it.
using InterfaceLister = std::vector<InterfaceAddress> (*)();
void group_set_interface_lister_for_tests(InterfaceLister lister);
