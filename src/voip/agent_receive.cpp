// Receiving the agent's datagrams on a channel's socket.
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "channel/fxo_record.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/log_burst.h"
#include "voip/agent_link.h"
#include "voip/agent_peer.h"
#include "voip/ipp_callback.h"
#include "voip/line_splitter.h"
#include "voip/voip_state.h"

namespace {

constexpr const char *MSG_PREFIX = "MSG";

// True when `from` is the agent's own socket of the line: its path equals the link's peer.
bool from_agent(const IppCallback *record, const sockaddr_un &from, socklen_t from_len) {
    // An unbound sender has no path, and an abstract address starts with a zero octet; neither can
    // be the agent's socket file.
    constexpr socklen_t path_offset = offsetof(sockaddr_un, sun_path);
    if (from_len <= path_offset || from.sun_path[0] == '\0') return false;
    const size_t length = static_cast<size_t>(from_len - path_offset);
    const size_t peer_length = std::strlen(record->peer.sun_path);
    // The reported address length may count a terminator or zero padding, so the path is measured
    // up to its first zero before the comparison.
    const size_t from_length = strnlen(from.sun_path, length);
    return from_length == peer_length &&
           std::memcmp(from.sun_path, record->peer.sun_path, peer_length) == 0;
}

// One datagram into `buffer` (room for AGENT_DATAGRAM_SIZE octets and a terminator): its
// real length, or -1 after logging the failure.
ssize_t receive_datagram(int fd, char *buffer, sockaddr_un &from, socklen_t &from_len) {
    // Retries follow at once, without waiting, so the event loop is held up only for a bounded
    // number of attempts.
    for (int attempt = 0; attempt <= AGENT_EAGAIN_RETRIES; ++attempt) {
        from_len = sizeof from;
        const ssize_t length =
            recvfrom(fd, buffer, AGENT_DATAGRAM_SIZE + 1, MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr *>(&from), &from_len);
        if (length >= 0) return length;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    }
    ATA_LOG(1, "SYS ERROR: %m");
    return -1;
}

// The octets of a datagram of `length` that the buffer holds.
size_t shown_length(ssize_t length) {
    return std::min(static_cast<size_t>(length), AGENT_DATAGRAM_SIZE);
}

void handle_line(void *context, char *line) {
    process_ipp_info(static_cast<FxoChannel *>(context), line);
}

}  // namespace

void handle_agent_datagram(FxoChannel *channel, const char *bytes, size_t length) {
    // Keeps the copy and its terminator within `whole` below.
    if (length > AGENT_DATAGRAM_SIZE) return;
    // Only a datagram whose very first octets are "MSG" stays whole, so line feeds inside the
    // message survive. A "MSG" line further down in another datagram is handled as a single line.
    if (length >= 3 && std::memcmp(bytes, MSG_PREFIX, 3) == 0) {
        char whole[AGENT_DATAGRAM_SIZE + 1];
        std::memcpy(whole, bytes, length);
        whole[length] = '\0';
        process_ipp_info(channel, whole);
        return;
    }
    split_lines(bytes, length, handle_line, channel);
}

void ipp_info_callback(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    auto *record = static_cast<IppCallback *>(context);
    char buffer[AGENT_DATAGRAM_SIZE + 1] = {};
    sockaddr_un from{};
    socklen_t from_len = 0;
    const ssize_t length = receive_datagram(fd, buffer, from, from_len);
    if (length < 0) return;
    const bool from_path = from_agent(record, from, from_len);
    const AgentPeer peer = from_path ? check_agent_peer(record) : AgentPeer::ABSENT;
    if (peer == AgentPeer::STRANGER) {  // logged by the check
        ++voip_state().stranger_datagrams;
        return;
    }
    if (!from_path || peer != AgentPeer::TRUSTED) {
        ++voip_state().stranger_datagrams;
        if (log_burst_first(voip_state().stranger_burst, buffer, shown_length(length), 4,
                            "datagram from another socket"))
            ATA_LOG(4, "channel %d: datagram from another socket than the agent's dropped",
                    record->channel->line);
        return;
    }
    if (static_cast<size_t>(length) > AGENT_DATAGRAM_SIZE) {
        ++voip_state().oversized_datagrams;
        if (log_burst_first(voip_state().oversized_burst, buffer, shown_length(length), 2,
                            "datagram over the size"))
            ATA_LOG(2, "FAILED: datagram of %zd octets over %zu dropped", length,
                    AGENT_DATAGRAM_SIZE);
        return;
    }
    handle_agent_datagram(record->channel, buffer, static_cast<size_t>(length));
}
