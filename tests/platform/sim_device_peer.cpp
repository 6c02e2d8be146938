/*
 * Plays the simulator's end of a device socket for tests. The constructor binds and listens,
 * accept_connection takes over a waiting connection, and messages then pass through receive and
 * the send methods, which all end in send_raw. A message is an eight-byte header, kind then
 * request as little-endian words, followed by the payload. A descriptor of -1 means there is no
 * listener or no connection, and the methods test for it before they use the socket.
 */
#include "sim_device_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

// Large enough for any message the device layer may send.
constexpr size_t PEER_RECEIVE_MAX = 65536;
constexpr int PEER_BACKLOG = 8;

// Lowest byte first: 0x12345678 is appended as 78 56 34 12.
void append_le32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The caller must provide four readable bytes. Each is widened before shifting, because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t read_le32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

SimDevicePeer::SimDevicePeer(const std::string &path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path exactly as long as sun_path is
    // refused too; ok() then stays false.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A socket file left by an earlier run would make bind fail with "address in use".
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, PEER_BACKLOG) != 0) {
        close(fd);
        return;
    }
    // Stored only after bind and listen have both succeeded, so the destructor removes the path
    // only if this object is listening there.
    listen_fd_ = fd;
}

SimDevicePeer::~SimDevicePeer() {
    close_connection();
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

bool SimDevicePeer::accept_connection() {
    if (listen_fd_ < 0) return false;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return false;
    // The old connection is dropped only once a new one has been accepted; a failed accept leaves
    // it in use.
    close_connection();
    connection_fd_ = fd;
    return true;
}

void SimDevicePeer::close_connection() {
    if (connection_fd_ >= 0) close(connection_fd_);
    connection_fd_ = -1;
}

bool SimDevicePeer::receive(SimMessage &out) {
    if (connection_fd_ < 0) return false;
    std::vector<uint8_t> bytes(PEER_RECEIVE_MAX);
    const ssize_t length = recv(connection_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (length < 0) return false;
    bytes.resize(static_cast<size_t>(length));
    out = SimMessage{};
    // A message shorter than the header keeps kind, request and payload at their defaults and
    // shows only in `raw`. Twelve bytes give a four-byte payload.
    if (bytes.size() >= 8) {
        out.kind = read_le32(bytes.data());
        out.request = read_le32(bytes.data() + 4);
        out.payload.assign(bytes.begin() + 8, bytes.end());
    }
    out.raw = std::move(bytes);
    return true;
}

std::vector<SimMessage> SimDevicePeer::receive_all() {
    std::vector<SimMessage> messages;
    SimMessage message;
    while (receive(message)) messages.push_back(message);
    return messages;
}

bool SimDevicePeer::send_read(const std::vector<uint8_t> &payload) {
    return send_message(3, 0, payload);
}

bool SimDevicePeer::send_state(uint32_t request, const std::vector<uint8_t> &payload) {
    return send_message(4, request, payload);
}

bool SimDevicePeer::send_message(uint32_t kind, uint32_t request,
                                 const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> bytes;
    append_le32(bytes, kind);
    append_le32(bytes, request);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return send_raw(bytes);
}

bool SimDevicePeer::send_raw(const std::vector<uint8_t> &bytes) {
    if (connection_fd_ < 0) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test program.
    const ssize_t sent = send(connection_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(bytes.size());
}
