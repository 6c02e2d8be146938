// Creating and releasing a channel's link to the VoIP agent.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "channel/fxo_record.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "voip/agent_link.h"
#include "voip/agent_peer.h"
#include "voip/ipp_callback.h"
#include "voip/voip_state.h"

namespace {

// The agent's socket of `line` under the root.
std::string peer_path(int line) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, AGENT_PEER_FORMAT, line);
    return root_path(fixed);
}

bool fill_unix_address(sockaddr_un &address, const std::string &path) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminator, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The entry must go before the record is freed: entries are found by the record's address, which a
// later allocation may reuse.
void forget_link(IppCallback *record) {
    std::vector<AgentLinkEntry> &links = voip_state().links;
    links.erase(
        std::remove_if(links.begin(), links.end(),
                       [record](const AgentLinkEntry &entry) { return entry.record == record; }),
        links.end());
}

std::string socket_path_of(const IppCallback *record) {
    for (const AgentLinkEntry &entry : voip_state().links)
        if (entry.record == record) return entry.socket_path;
    return {};
}

// A socket of mode 0600 takes datagrams only from its owner (and root).  When the agent runs
// as a user of its own (AGENT_USER), a daemon running as root hands the socket to that user,
// so that the agent can send to it and nobody else can.  Not fatal: the daemon still reaches
// the agent.
void give_socket_to_agent_user(const std::string &path) {
    const uid_t agent = agent_user();
    if (agent == 0 || agent == geteuid() || geteuid() != 0) return;
    if (chown(path.c_str(), agent, static_cast<gid_t>(-1)) != 0)
        ATA_LOG(2, "FAILED: %s cannot be given to the agent's user: %m", path.c_str());
}

}  // namespace

// Binds `sock`, or a new socket when it is negative, to `path`. On failure only a socket created
// here is closed; one passed in stays open and remains the caller's.
int unix_datagram_sock_create(int sock, const char *path) {
    sockaddr_un address{};
    if (path == nullptr || !fill_unix_address(address, path)) {
        errno = ENAMETOOLONG;
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    const bool created_here = sock < 0;
    if (created_here) {
        sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock < 0) {
            ATA_LOG(1, "SYS ERROR: %m");
            return -1;
        }
    }
    // A socket file left from an earlier run would make bind fail with EADDRINUSE. A failure here
    // is ignored, since usually there is no such file.
    unlink(path);
    if (bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        if (created_here) close(sock);
        return -1;
    }
    return sock;
}

int ipp_callback_init(IppCallback *record, const char *path) {
    const std::string resolved = root_path(path);
    const int sock = unix_datagram_sock_create(-1, resolved.c_str());
    if (sock < 0) {
        ATA_LOG(2, "FAILED");
        return -1;
    }
    // Only the daemon's own user (or the agent's, below) may send to it.
    if (chmod(resolved.c_str(), AGENT_SOCKET_MODE) != 0 ||
        register_sock(sock, 1, record, ipp_info_callback) != 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        close(sock);
        unlink(resolved.c_str());
        ATA_LOG(2, "FAILED");
        return -1;
    }
    give_socket_to_agent_user(resolved);
    record->sock = sock;
    voip_state().links.push_back({record, resolved});
    return sock;
}

int set_default_path(IppCallback *record, int line) {
    record->peer_len = static_cast<int>(sizeof record->peer);
    // The peer address is used both as the destination of unix_write and to recognise the agent's
    // datagrams in ipp_info_callback.
    if (!fill_unix_address(record->peer, peer_path(line))) {
        ATA_LOG(2, "FAILED: the agent's socket path of line %d is too long", line);
        return -1;
    }
    return 0;
}

IppCallback *callback_create(FxoChannel *channel, const char *path) {
    auto *record = new (std::nothrow) IppCallback{};
    if (record == nullptr) {
        errno = ENOMEM;
        ATA_LOG(1, "SYS ERROR: %m");
        return nullptr;
    }
    record->sock = -1;
    if (ipp_callback_init(record, path) < 0) {
        delete record;
        return nullptr;
    }
    // The socket is already registered at this point, and ipp_info_callback uses this field, so it
    // must be set before the event loop runs again.
    record->channel = channel;
    if (set_default_path(record, channel->line) < 0) {
        // From here the socket, its file and the list entry exist, so a plain delete would not be
        // enough.
        callback_release(record);
        return nullptr;
    }
    channel->link = record;
    return record;
}

void callback_release(IppCallback *record) {
    if (record == nullptr) return;
    if (record->sock >= 0) {
        // Unregistered before the close, because the system may give the descriptor number to
        // another file right after it.
        unregister_sock(record->sock);
        close(record->sock);
    }
    // The path is known only from the link list, so it is fetched before forget_link drops the
    // entry.
    const std::string path = socket_path_of(record);
    if (!path.empty()) unlink(path.c_str());
    forget_link(record);
    // After a failed callback_create the channel does not point to this record; the comparison
    // leaves whatever link it has alone.
    if (record->channel != nullptr && record->channel->link == record)
        record->channel->link = nullptr;
    delete record;
}

// Removes only the files: the sockets stay open, and the records and the list are left as they
// are.
void remove_agent_socket_files() {
    for (const AgentLinkEntry &entry : voip_state().links) unlink(entry.socket_path.c_str());
}
