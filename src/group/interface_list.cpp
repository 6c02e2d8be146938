/*
 * Turns the platform's interface addresses into a heap-allocated linked list and sends one
 * datagram to each broadcast address in such a list. get_ifi_infos reads the socket's bound
 * address, filters the entries through skipped and builds the rest with make_info; broadcast walks
 * the result and then frees it. Whoever calls get_ifi_infos owns the list and releases it with
 * free_ifi_infos. The entries come from the lister held in group_state when one is set, otherwise
 * from the platform.
 */
#include "group/interface_list.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "group/group_state.h"
#include "platform/log.h"

namespace {

std::vector<InterfaceAddress> current_interfaces() {
    InterfaceLister lister = group_state().interface_lister;
    return lister != nullptr ? lister() : list_ipv4_interfaces();
}

bool is_loopback(in_addr address) {
    return (ntohl(address.s_addr) >> 24) == 127;
}

sockaddr_in *new_address(in_addr address, uint16_t port_network_order) {
    auto *made = static_cast<sockaddr_in *>(std::calloc(1, sizeof(sockaddr_in)));
    if (made == nullptr) return nullptr;
    made->sin_family = AF_INET;
    made->sin_addr = address;
    made->sin_port = port_network_order;
    return made;
}

// Whether an entry is left out of the list for `flags` or for the socket's own address.
bool skipped(const InterfaceAddress &entry, const sockaddr_in &own, int flags) {
    if (own.sin_addr.s_addr != htonl(INADDR_ANY) && own.sin_addr.s_addr != entry.address.s_addr)
        return true;
    if ((flags & IFI_ALIAS) == 0 && entry.name.find(':') != std::string::npos) return true;
    return (flags & IFI_LOOPBACK) == 0 && is_loopback(entry.address);
}

// The record of one entry, or null when the heap is exhausted.
InterfaceInfo *make_info(const InterfaceAddress &entry, const sockaddr_in &own, int flags) {
    // Zeroed memory keeps each pointer null until it is filled, so free_ifi_infos can release a
    // half-built record; it also supplies the NUL that strncpy omits for names of 15 characters or
    // more.
    auto *info = static_cast<InterfaceInfo *>(std::calloc(1, sizeof(InterfaceInfo)));
    if (info == nullptr) return nullptr;
    std::strncpy(info->name, entry.name.c_str(), IFI_NAME_SIZE - 1);
    const bool has_broadcast = entry.broadcast.s_addr != 0;
    info->flags = static_cast<uint16_t>(IFF_UP | (has_broadcast ? IFF_BROADCAST : 0) |
                                        (is_loopback(entry.address) ? IFF_LOOPBACK : 0));
    bool complete = (info->address = new_address(entry.address, own.sin_port)) != nullptr;
    if (complete && (flags & IFI_BROADCAST) != 0 && has_broadcast)
        complete = (info->broadcast = new_address(entry.broadcast, 0)) != nullptr;
    if (complete && (flags & IFI_NETMASK) != 0)
        complete = (info->netmask = new_address(entry.netmask, 0)) != nullptr;
    if (!complete) {
        free_ifi_infos(info);
        return nullptr;
    }
    return info;
}

}  // namespace

InterfaceInfo *get_ifi_infos(int sock, int flags) {
    sockaddr_in own{};
    socklen_t own_length = sizeof own;
    if (getsockname(sock, reinterpret_cast<sockaddr *>(&own), &own_length) != 0 ||
        own.sin_family != AF_INET)
        return nullptr;
    InterfaceInfo *first = nullptr;
    // tail points at the link to fill next: first itself, then the last record's next. This keeps
    // the order without a special case for the first record.
    InterfaceInfo **tail = &first;
    for (const InterfaceAddress &entry : current_interfaces()) {
        if (skipped(entry, own, flags)) continue;
        InterfaceInfo *info = make_info(entry, own, flags);
        if (info == nullptr) break;
        *tail = info;
        tail = &info->next;
    }
    return first;
}

void free_ifi_infos(InterfaceInfo *list) {
    while (list != nullptr) {
        // Read before the record is freed, because next lies inside it.
        InterfaceInfo *next = list->next;
        std::free(list->address);
        std::free(list->netmask);
        std::free(list->broadcast);
        std::free(list->destination);
        std::free(list);
        list = next;
    }
}

int broadcast(int sock, const void *data, size_t length, int flags, uint16_t port) {
    const int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    InterfaceInfo *list = get_ifi_infos(sock, IFI_BROADCAST);
    if (list == nullptr) {
        ATA_LOG(2, "FAILED");
        return -1;
    }
    // Stays -1 when no listed interface has a broadcast address; that case logs nothing.
    int result = -1;
    for (InterfaceInfo *info = list; info != nullptr; info = info->next) {
        if (info->broadcast == nullptr) continue;
        // make_info left this port 0, so it is set before each send.
        info->broadcast->sin_port = htons(port);
        result = static_cast<int>(sendto(sock, data, length, flags,
                                         reinterpret_cast<const sockaddr *>(info->broadcast),
                                         sizeof *info->broadcast));
        if (result < 0) {
            ATA_LOG(1, "SYS ERROR: %m");
            break;
        }
    }
    free_ifi_infos(list);
    return result;
}

void group_set_interface_lister_for_tests(InterfaceLister lister) {
    group_state().interface_lister = lister;
}
