// Arbitrary datagrams through the "ui/1.0" message parser.  The input is split at its first
// 512 octets: those are the datagram the owner received; whatever follows waits on the socket
// as the next datagram, so the reads that go on past a datagram are exercised too.  Every
// input must give a result of -1, 0 or 1, a body only with a positive length, and no
// allocation beyond what the two datagrams hold.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/heap.h"
#include "group/ui_reader.h"
#include "platform/log.h"

namespace {

size_t largest_allocation = 0;

bool watch_allocation(size_t size) {
    largest_allocation = std::max(largest_allocation, size);
    return false;
}

// The two ends of a datagram socket pair: [0] is read by the parser, [1] feeds it.
int *socket_pair() {
    static int ends[2] = {-1, -1};
    if (ends[0] < 0) {
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0) std::abort();
        log_set_threshold(0);
        core_heap_set_failure_hook(watch_allocation);
    }
    return ends;
}

void drain(int socket) {
    uint8_t octets[UI_BUFFER_SIZE];
    while (recv(socket, octets, sizeof octets, MSG_DONTWAIT) >= 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int *ends = socket_pair();
    size_t first = std::min(size, UI_BUFFER_SIZE);
    size_t rest = size - first;
    if (rest > 0 && send(ends[1], data + first, rest, 0) != static_cast<ssize_t>(rest)) {
        std::abort();
    }

    UiConnection conn{};
    std::memcpy(conn.buffer, data, first);
    conn_set_datagram(&conn, ends[0], static_cast<int32_t>(first));
    UiMessage msg{};
    largest_allocation = 0;
    int result = receive_and_parse_uimsg(&conn, &msg);

    if (result < -1 || result > 1) std::abort();
    if (msg.body != nullptr) {
        if (result != 1 || msg.content_length < 0) std::abort();
        if (static_cast<size_t>(msg.content_length) > size) std::abort();
        if (msg.body[msg.content_length] != '\0' || msg.body[msg.content_length + 1] != '\0') {
            std::abort();
        }
    }
    if (largest_allocation > size + 2) std::abort();
    release_uimsg_body(&msg);
    drain(ends[0]);
    return 0;
}
