// Sending a message to the agent.
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "channel/fxo_record.h"
#include "platform/log.h"
#include "voip/agent_link.h"
#include "voip/agent_peer.h"
#include "voip/ipp_callback.h"
#include "voip/killall.h"

namespace {

bool is_text(const char *text, int len, const char *word) {
    return len == static_cast<int>(std::strlen(word)) && std::memcmp(text, word, len) == 0;
}

// The frame's octets sent, or -1 with errno of the last attempt.
ssize_t send_frame(const IppCallback *link, const char *frame, size_t size) {
    ssize_t sent = -1;
    for (int attempt = 0; attempt <= AGENT_EAGAIN_RETRIES; ++attempt) {
        sent = sendto(link->sock, frame, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr *>(&link->peer),
                      static_cast<socklen_t>(link->peer_len));
        if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    }
    return sent;
}

// The send failed for good.  A full agent queue only costs the message; anything else means
// the agent's socket is gone: the line counts as logged out, and a logged-in line's agent is
// ended so that it starts again.
int send_failed(FxoChannel *channel, const IppCallback *link) {
    const int error = errno;
    ATA_LOG(4, "sock %d: %m", link->sock);
    if (error == EAGAIN || error == EWOULDBLOCK) {
        ATA_LOG(4, "channel %d: the agent takes no more messages: message dropped", channel->line);
        return -1;
    }
    if (channel->login != 0) killall(AGENT_PROGRAM_NAME, SIGTERM);
    handle_RSIP_info(channel, 0);
    return -1;
}

}  // namespace

int unix_write(LineChannel *line_channel, const char *text, int len) {
    if (line_channel == nullptr || text == nullptr || len < 0) return -1;
    FxoChannel *channel = fxo_of(line_channel);
    const IppCallback *link = channel->link;
    if (link == nullptr) {
        ATA_LOG(4, "channel %d: no agent link", channel->line);
        return -1;
    }
    if (static_cast<size_t>(len) > AGENT_TEXT_MAX) {
        ATA_LOG(2, "FAILED: message of %d characters to the agent refused (at most %zu)", len,
                AGENT_TEXT_MAX);
        return -1;
    }
    // A socket file of another user at the agent's path is not the agent.
    if (check_agent_peer(link) == AgentPeer::STRANGER) return -1;
    if (is_text(text, len, "hd")) channel->voip_offhook = 1;
    if (is_text(text, len, "hu")) channel->voip_offhook = 0;
    // One trace line per message on standard output.
    std::printf("%s(): %s: %d: channel id=%d login=%d text=%.*s\n", __func__,
                source_base_name(__FILE__), __LINE__, channel->line, channel->login, len, text);
    std::fflush(stdout);

    char frame[AGENT_DATAGRAM_SIZE] = {};
    std::memcpy(frame, text, static_cast<size_t>(len));
    frame[len] = '\n';
    const ssize_t sent = send_frame(link, frame, static_cast<size_t>(len) + 1);
    if (sent < 0) return send_failed(channel, link);
    return static_cast<int>(sent);
}
