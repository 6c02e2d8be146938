#include "group/group_datagram.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "group/group_state.h"
#include "group/ui_reader.h"
#include "group/ui_writer.h"
#include "platform/event_loop.h"
#include "platform/log.h"

namespace {

constexpr int RECEIVE_RETRIES = 5;  // further tries after a receive that found no data
constexpr size_t TYPE_PREFIX = 9;   // characters of a message type compared

// Counts a dropped datagram; a burst of the same one is logged once (with its count).
void count_malformed(const char *why, const UiConnection *conn, int received) {
    GroupState &state = group_state();
    ++state.malformed;
    const size_t length = std::min(static_cast<size_t>(received), sizeof conn->buffer);
    if (log_burst_first(state.malformed_burst, conn->buffer, length, 4, "group message"))
        ATA_LOG(4, "group message dropped: %s (%d so far)", why, state.malformed);
}

}  // namespace

int receive_group_datagram(UiConnection *conn, int fd, sockaddr_in *source, socklen_t *length) {
    std::memset(conn->buffer, 0, sizeof conn->buffer);
    conn_set_datagram(conn, fd, 0);
    ssize_t received = -1;
    for (int attempt = 0; attempt <= RECEIVE_RETRIES; ++attempt) {
        *length = sizeof *source;
        received = recvfrom(fd, conn->buffer, sizeof conn->buffer, MSG_DONTWAIT | MSG_TRUNC,
                            reinterpret_cast<sockaddr *>(source), length);
        if (received >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    }
    if (received < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    conn_set_datagram(conn, fd, static_cast<int32_t>(received));
    return received > static_cast<ssize_t>(UI_BUFFER_SIZE) ? static_cast<int>(UI_BUFFER_SIZE) + 1
                                                           : static_cast<int>(received);
}

int read_group_message(UiConnection *conn, int received, UiMessage *msg) {
    *msg = UiMessage{};
    if (received <= 0) return 0;
    if (received > static_cast<int>(UI_BUFFER_SIZE)) {
        count_malformed("longer than one message", conn, received);
        return 0;
    }
    int result = parse_uimsg_datagram(conn, msg);
    if (result < 0) {
        count_malformed("not a whole message", conn, received);
        return 0;
    }
    return result;
}

int build_group_message(char (&message)[GROUP_MESSAGE_ROOM], const char *name,
                        const char *attributes) {
    int length = pack_event(message, name, attributes);
    if (length < 0) ATA_LOG(4, "%s does not fit in %zu octets: not sent", name, sizeof message);
    return length;
}

bool group_message_is(const UiMessage *msg, const char *type) {
    return strncasecmp(msg->type, type, TYPE_PREFIX) == 0;
}

void close_group_socket(int fd) {
    if (fd < 0) return;
    unregister_sock(fd);
    close(fd);
}
