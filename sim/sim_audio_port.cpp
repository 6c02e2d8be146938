/*
 * Accepts connections at one socket path and turns each message into a callback with its header
 * decoded. serve() does all the taking, called by hand or, after watch_on_loop(), by the loop for
 * whichever descriptor is ready: it accepts, drains each connection and ends those that have
 * closed. A connection is registered with the loop exactly while on_loop_ is true and held_ is
 * false. Code that changes either flag must keep this so, because end_connection() decides by them
 * whether to unregister.
 */
#include "sim_audio_port.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/device.h"
#include "platform/event_loop.h"

namespace {

constexpr int PORT_BACKLOG = 16;
// Large enough for any message the device layer sends.
constexpr size_t PORT_RECEIVE_MAX = SIM_MAX_MESSAGE;
// Messages taken from one connection in one turn, so that a busy line cannot hold the
// simulator.
constexpr int PORT_MESSAGES_PER_TURN = 256;

// Lowest byte first, whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
void put_le32(uint8_t *out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_le32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

void serve_from_loop(void *context, int, int) {
    static_cast<SimAudioPort *>(context)->serve();
}

}  // namespace

SimAudioPort::SimAudioPort(const std::string &path, MessageHandler on_message,
                           ConnectionHandler on_connection)
    : path_(path), on_message_(std::move(on_message)), on_connection_(std::move(on_connection)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // This and the later early returns leave listen_fd_ at -1, which is how ok() reports the
    // failure.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A socket file left at the path would make bind() fail.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, PORT_BACKLOG) != 0) {
        close(fd);
        return;
    }
    listen_fd_ = fd;
}

SimAudioPort::~SimAudioPort() {
    for (const int connection : connections_) {
        if (on_loop_) unregister_sock(connection);
        close(connection);
    }
    if (listen_fd_ >= 0) {
        if (on_loop_) unregister_sock(listen_fd_);
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

// Does nothing until on_loop_ is set, so callers need not ask whether the port is served by hand.
void SimAudioPort::watch(int fd) {
    if (on_loop_) register_sock(fd, 1, this, serve_from_loop);
}

void SimAudioPort::watch_on_loop() {
    if (on_loop_ || listen_fd_ < 0) return;
    on_loop_ = true;
    watch(listen_fd_);
    // Connections accepted by hand before this call are registered now; those of a held port wait
    // for set_held(false).
    if (!held_)
        for (const int connection : connections_) watch(connection);
}

void SimAudioPort::set_held(bool held) {
    // A repeated call with the same value must change nothing, or connections would be registered
    // or unregistered twice.
    if (held == held_) return;
    held_ = held;
    if (!on_loop_) return;
    for (const int connection : connections_) {
        if (held)
            unregister_sock(connection);
        else
            watch(connection);
    }
}

void SimAudioPort::accept_waiting() {
    if (listen_fd_ < 0) return;
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // The connection is in the list before the handler hears of it, so the handler can already
        // find it there or send on it.
        connections_.push_back(fd);
        if (!held_) watch(fd);
        if (on_connection_) on_connection_(fd, true);
    }
}

bool SimAudioPort::drain(int connection) {
    uint8_t bytes[PORT_RECEIVE_MAX];
    for (int taken = 0; taken < PORT_MESSAGES_PER_TURN; ++taken) {
        const ssize_t length = recv(connection, bytes, sizeof bytes, MSG_DONTWAIT);
        if (length == 0) return false;  // the device layer closed it
        // Nothing waiting, or an interrupted call, leaves the connection alive; another error ends
        // it just as a close does.
        if (length < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // The length check also keeps the size subtraction below from wrapping. Skipped messages
        // still count towards the turn.
        if (length < static_cast<ssize_t>(SIM_HEADER_SIZE) || !on_message_) continue;
        // The payload points into this function's buffer, so a handler that needs it after
        // returning must copy it.
        on_message_(connection, get_le32(bytes), get_le32(bytes + 4), bytes + SIM_HEADER_SIZE,
                    static_cast<size_t>(length) - SIM_HEADER_SIZE);
    }
    return true;
}

// Unregistering has to precede close(), since the descriptor number can be reused at once. The
// handler runs last, when the number only identifies the ended connection and can no longer be
// sent on.
void SimAudioPort::end_connection(int connection) {
    if (on_loop_ && !held_) unregister_sock(connection);
    close(connection);
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    if (on_connection_) on_connection_(connection, false);
}

void SimAudioPort::serve() {
    accept_waiting();
    // New connections are accepted even while held, but nothing is read from them, so the sender's
    // messages pile up in the socket buffer.
    if (held_) return;
    // A copy is walked because end_connection() erases from connections_ during the loop.
    const std::vector<int> current = connections_;
    for (const int connection : current)
        if (!drain(connection)) end_connection(connection);
}

bool SimAudioPort::send(int connection, uint32_t kind, uint32_t request, const uint8_t *payload,
                        size_t size) {
    if (size > PORT_RECEIVE_MAX - SIM_HEADER_SIZE) return false;
    uint8_t bytes[PORT_RECEIVE_MAX];
    put_le32(bytes, kind);
    put_le32(bytes + 4, request);
    if (size > 0) std::memcpy(bytes + SIM_HEADER_SIZE, payload, size);
    const size_t total = SIM_HEADER_SIZE + size;
    // A SOCK_SEQPACKET message is sent whole or not at all. MSG_NOSIGNAL makes a closed peer show
    // up as a failed send instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(connection, bytes, total, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(total);
}
