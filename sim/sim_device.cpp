/*
 * Listens on a Unix sequenced-packet socket, turns each packet into a SimMessage and hands it to
 * the log, if kept, and then to the hooks. Both ways of serving meet in take_messages: the loop's
 * callbacks call it for a readable descriptor, serve() for every open connection. The readers of
 * the log call serve() first, so they work in either mode. Sending goes through send_to, with no
 * queue and no retry. The object owns the listening socket and the connections, and its destructor
 * closes them and removes the socket's file.
 */
#include "sim/sim_device.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/device.h"
#include "platform/event_loop.h"

namespace {

// Large enough for any message the device layer may send (it sends at most SIM_MAX_MESSAGE).
constexpr size_t RECEIVE_MAX = 65536;
constexpr int BACKLOG = 8;
constexpr int WATCH_INPUT = 1;

// The low byte goes first whatever the host's byte order: 0x40045601 becomes 01 56 04 40.
void append_le32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Each byte is widened before its shift, because a plain byte would become a signed int and a
// shift by 24 could reach the sign bit. The caller guarantees four readable bytes.
uint32_t read_le32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

std::vector<uint8_t> message_bytes(uint32_t kind, uint32_t request,
                                   const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> bytes;
    append_le32(bytes, kind);
    append_le32(bytes, request);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

int listen_at(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes, so a path
    // exactly as long as sun_path is refused too.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::error_code ignored;
    // An error here is not reported by itself: without the folder, bind fails and the result is
    // -1.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // bind refuses a path that already exists, so a socket file left by an earlier run has to go
    // first.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, BACKLOG) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SimDevice::SimDevice(const std::string &path, SimServe serve)
    : path_(path), serve_(serve), buffer_(RECEIVE_MAX) {
    // A failed listen leaves -1 here, which ok() reports and which accept_connection and the
    // destructor check before they use the descriptor.
    listen_fd_ = listen_at(path);
    if (listen_fd_ >= 0 && serve_ == SimServe::ON_LOOP)
        register_sock(listen_fd_, WATCH_INPUT, this, on_listen_ready);
}

SimDevice::~SimDevice() {
    close_all_connections();
    if (listen_fd_ < 0) return;
    if (serve_ == SimServe::ON_LOOP) unregister_sock(listen_fd_);
    close(listen_fd_);
    unlink(path_.c_str());
}

bool SimDevice::accept_connection() {
    if (listen_fd_ < 0) return false;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return false;
    // Numbers count up from 1 and are not reused after a close, unlike descriptors, so a number
    // kept from an old message cannot reach a newer connection.
    connections_.push_back(Connection{fd, ++accepted_});
    if (serve_ == SimServe::ON_LOOP) register_sock(fd, WATCH_INPUT, this, on_connection_ready);
    // A connection made after set_state learns the state here, without having asked for it.
    if (has_state_) send_to(fd, message_bytes(SIM_STATE, state_request_, state_payload_));
    return true;
}

void SimDevice::drop_connection(int fd) {
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [fd](const Connection &c) { return c.fd == fd; });
    if (found == connections_.end()) return;
    // The loop must forget the descriptor before it is closed, since the system may give the same
    // number to the next connection.
    if (serve_ == SimServe::ON_LOOP) unregister_sock(fd);
    close(fd);
    connections_.erase(found);
}

void SimDevice::close_connection() {
    if (!connections_.empty()) drop_connection(connections_.back().fd);
}

void SimDevice::close_all_connections() {
    while (!connections_.empty()) close_connection();
}

// Reads until nothing waits or the other end has closed. Callers pass a copy, not an element of
// connections_, because a hook may close connections while the reference is still in use here.
void SimDevice::take_messages(const Connection &connection) {
    const int fd = connection.fd;
    for (;;) {
        const ssize_t length = recv(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (length == 0) {  // the daemon closed the device
            drop_connection(fd);
            return;
        }
        if (length < 0) return;
        SimMessage message;
        message.time_ms = loop_now_ms();
        message.connection = connection.number;
        message.raw.assign(buffer_.begin(), buffer_.begin() + length);
        // A message shorter than the 8-byte header keeps kind and request at 0 and an empty
        // payload, and its bytes are found in raw alone. One of 12 bytes gives a payload of 4.
        if (message.raw.size() >= SIM_HEADER_SIZE) {
            message.kind = read_le32(message.raw.data());
            message.request = read_le32(message.raw.data() + 4);
            message.payload.assign(message.raw.begin() + SIM_HEADER_SIZE, message.raw.end());
        }
        if (keep_log_) log_.push_back(message);
        for (const Hook &h : hooks_) h.hook(h.context, message);
    }
}

void SimDevice::serve() {
    while (accept_connection()) {
    }
    // A hook may close connections: walk a copy.
    const std::vector<Connection> open = connections_;
    for (const Connection &connection : open) take_messages(connection);
}

void SimDevice::on_listen_ready(void *context, int, int) {
    auto *device = static_cast<SimDevice *>(context);
    // What the daemon sent right after its open is taken at once, at this time.
    while (device->accept_connection()) {
        const Connection accepted = device->connections_.back();
        // Taking messages may erase this connection from the vector, hence the copy above.
        device->take_messages(accepted);
    }
}

void SimDevice::on_connection_ready(void *context, int, int fd) {
    auto *device = static_cast<SimDevice *>(context);
    for (const Connection &connection : device->connections_) {
        if (connection.fd == fd) {
            // The copy and the return below go together: take_messages may change the vector this
            // loop walks, so the walk must not go on after it.
            const Connection found = connection;
            device->take_messages(found);
            return;
        }
    }
}

bool SimDevice::receive(SimMessage &out) {
    // The sockets are read only once the log is used up, so messages the loop has already logged
    // are handed out first and in order.
    if (received_ >= log_.size()) serve();
    if (received_ >= log_.size()) return false;
    out = log_[received_++];
    return true;
}

std::vector<SimMessage> SimDevice::receive_all() {
    std::vector<SimMessage> messages;
    SimMessage message;
    while (receive(message)) messages.push_back(message);
    return messages;
}

// The reference is to the live log: later messages extend it and clear_log empties it, so keep a
// copy if the contents must last.
const std::vector<SimMessage> &SimDevice::log() {
    serve();
    return log_;
}

std::vector<SimMessage> SimDevice::ioctls(uint32_t request) {
    std::vector<SimMessage> found;
    for (const SimMessage &m : log())
        if (m.kind == SIM_IOCTL && m.request == request) found.push_back(m);
    return found;
}

std::vector<SimMessage> SimDevice::writes() {
    std::vector<SimMessage> found;
    for (const SimMessage &m : log())
        if (m.kind == SIM_WRITE) found.push_back(m);
    return found;
}

void SimDevice::clear_log() {
    // Messages still waiting in the sockets are taken first, so that they are cleared too and do
    // not turn up in the next reading; the hooks still see them.
    serve();
    log_.clear();
    // The position counts entries of the log, so it has to restart with it.
    received_ = 0;
}

void SimDevice::add_message_hook(MessageHook hook, void *context) {
    if (hook != nullptr) hooks_.push_back(Hook{hook, context});
}

// A packet goes out whole or not at all, and a full socket buffer gives false instead of a wait.
// MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would by default end
// the process.
bool SimDevice::send_to(int fd, const std::vector<uint8_t> &bytes) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(bytes.size());
}

bool SimDevice::send_raw(const std::vector<uint8_t> &bytes) {
    if (connections_.empty()) return false;
    return send_to(connections_.back().fd, bytes);
}

bool SimDevice::send_message(uint32_t kind, uint32_t request, const std::vector<uint8_t> &payload) {
    return send_raw(message_bytes(kind, request, payload));
}

bool SimDevice::send_message_to(int connection, uint32_t kind, uint32_t request,
                                const std::vector<uint8_t> &payload) {
    for (const Connection &open : connections_)
        if (open.number == connection)
            return send_to(open.fd, message_bytes(kind, request, payload));
    return false;
}

bool SimDevice::send_read(const std::vector<uint8_t> &payload) {
    return send_message(SIM_READ, 0, payload);
}

bool SimDevice::send_state(uint32_t request, const std::vector<uint8_t> &payload) {
    return send_message(SIM_STATE, request, payload);
}

void SimDevice::set_state(uint32_t request, const std::vector<uint8_t> &payload) {
    serve();  // connections waiting to be accepted get the new state, not the old one
    has_state_ = true;
    state_request_ = request;
    state_payload_ = payload;
    const std::vector<uint8_t> bytes = message_bytes(SIM_STATE, request, payload);
    for (const Connection &connection : connections_) send_to(connection.fd, bytes);
}

// With ms = 3 the clock makes three steps of 1. The closing step of 0 moves no time and gives the
// loop a turn for what was sent in the last millisecond.
void sim_advance(uint64_t ms) {
    for (uint64_t step = 0; step < ms; ++step) loop_advance(1);
    loop_advance(0);
}
