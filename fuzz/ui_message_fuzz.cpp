// One datagram of any octets through the group's reading of "ui/1.0" messages, as the group
// server and client read theirs: received from a socket (receive_group_datagram, an
// over-long one reported as such) and parsed as one whole message (read_group_message).
// Every result is 0 or 1, a body comes only with a message and never runs past the datagram,
// and every text of the message is terminated inside its field.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "group/group_datagram.h"
#include "group/ui_message.h"
#include "platform/log.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

template <size_t N>
void check_terminated(const char (&text)[N]) {
    check(strnlen(text, N) < N);
}

// The two ends of a datagram socket pair: [0] is read, [1] feeds it.
int *socket_pair() {
    static int ends[2] = {-1, -1};
    if (ends[0] < 0 && socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0) std::abort();
    return ends;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    log_set_threshold(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int *ends = socket_pair();
    if (send(ends[1], data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    UiConnection conn{};
    sockaddr_in source{};
    socklen_t length = sizeof source;
    const int received = receive_group_datagram(&conn, ends[0], &source, &length);
    check(received >= 0 && received <= static_cast<int>(UI_BUFFER_SIZE) + 1);
    UiMessage msg{};
    const int result = read_group_message(&conn, received, &msg);
    check(result == 0 || result == 1);
    check_terminated(msg.type);
    for (const UiAttribute &attribute : msg.attributes) {
        check_terminated(attribute.name);
        check_terminated(attribute.value);
    }
    if (msg.body != nullptr) {
        check(result == 1 && msg.content_length >= 0);
        check(static_cast<size_t>(msg.content_length) <= size);
        check(msg.body[msg.content_length] == '\0' && msg.body[msg.content_length + 1] == '\0');
    }
    release_uimsg_body(&msg);
    return 0;
}
