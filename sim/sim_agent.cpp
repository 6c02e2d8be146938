/*
 * Exchanges datagrams with the daemon over one Unix socket per line and keeps them in order of
 * arrival. The loop's callback and poll() both end in take(), which drains a socket into messages_
 * and then calls the hook. The readers poll first, so they also see datagrams that the loop has
 * not served yet. A line whose fd is -1 is unbound: sending on it fails and taking from it does
 * nothing.
 */
#include "sim/sim_agent.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/event_loop.h"
#include "platform/paths.h"

namespace {

constexpr size_t AGENT_BUFFER = 4096;

// The daemon's socket of `line`, and the agent's, under the root.
std::string daemon_path(int line) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "/tmp/.ippui%d", line);
    return root_path(fixed);
}

std::string agent_path(int line) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "/tmp/.ippui_cli%d", line);
    return root_path(fixed);
}

// Refuses a path that does not fit together with its terminating zero, instead of cutting it: a
// cut path would name another socket.
bool unix_address(const std::string &path, sockaddr_un &address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int bound_socket(const std::string &path) {
    sockaddr_un address{};
    if (!unix_address(path, address)) return -1;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A socket file left behind by an earlier run would make bind() fail.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Looks the daemon up by path for each datagram, so a daemon that has bound its socket again is
// reached without any step here.
bool send_from(int fd, int line, const std::string &datagram) {
    sockaddr_un daemon{};
    if (!unix_address(daemon_path(line), daemon)) return false;
    return sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr *>(&daemon),
                  sizeof daemon) == static_cast<ssize_t>(datagram.size());
}

}  // namespace

SimAgent::SimAgent(int lines) {
    for (int line = 0; line < lines; ++line) {
        // Allocated one by one because the event loop keeps the Socket's address as its context,
        // which must not move when the vector grows.
        auto socket = std::make_unique<Socket>();
        socket->agent = this;
        socket->line = line;
        socket->path = agent_path(line);
        bind_line(*socket);
        sockets_.push_back(std::move(socket));
    }
}

SimAgent::~SimAgent() {
    // Unbinding takes what still waits, so the hook can run here and whatever it uses must still
    // exist.
    for (int line = 0; line < lines(); ++line) unbind(line);
}

bool SimAgent::ok() const {
    for (const auto &socket : sockets_)
        if (socket->fd < 0) return false;
    return true;
}

bool SimAgent::bind_line(Socket &socket) {
    socket.fd = bound_socket(socket.path);
    if (socket.fd < 0) return false;
    register_sock(socket.fd, 1, &socket, on_ready);
    return true;
}

void SimAgent::unbind(int line) {
    Socket &socket = *sockets_.at(static_cast<size_t>(line));
    if (socket.fd < 0) return;
    // Closing the socket discards its queue, so the waiting datagrams are taken first. The loop
    // must let go of the descriptor before close(), as its number can be used again.
    take(socket);
    unregister_sock(socket.fd);
    close(socket.fd);
    unlink(socket.path.c_str());
    socket.fd = -1;
}

bool SimAgent::rebind(int line) {
    Socket &socket = *sockets_.at(static_cast<size_t>(line));
    if (socket.fd >= 0) return true;
    return bind_line(socket);
}

bool SimAgent::send_datagram(int line, const std::string &datagram) {
    const Socket &socket = *sockets_.at(static_cast<size_t>(line));
    return socket.fd >= 0 && send_from(socket.fd, line, datagram);
}

bool SimAgent::send_as_stranger(int line, const std::string &datagram) {
    const std::string path = root_path("/tmp/.stranger");
    const int fd = bound_socket(path);
    if (fd < 0) return false;
    const bool sent = send_from(fd, line, datagram);
    close(fd);
    unlink(path.c_str());
    return sent;
}

void SimAgent::on_ready(void *context, int, int) {
    Socket &socket = *static_cast<Socket *>(context);
    socket.agent->take(socket);
}

void SimAgent::take(Socket &socket) {
    if (socket.fd < 0) return;
    char buffer[AGENT_BUFFER];
    for (;;) {
        // An empty datagram gives 0 and is recorded as a message; only a negative result ends the
        // loop. A datagram longer than the buffer is cut to its first 4096 bytes.
        const ssize_t length = recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (length < 0) return;
        std::string text(buffer, static_cast<size_t>(length));
        const bool line_feed = !text.empty() && text.back() == '\n';
        if (line_feed) text.pop_back();
        messages_.push_back({loop_now_ms(), socket.line, std::move(text), line_feed});
        if (!hook_) continue;
        // A reference would dangle once messages_ grows inside the hook.
        const AgentMessage taken = messages_.back();  // the hook may take more messages
        hook_(taken);
    }
}

void SimAgent::poll() {
    for (const auto &socket : sockets_) take(*socket);
}

const std::vector<AgentMessage> &SimAgent::messages() {
    poll();
    return messages_;
}

std::vector<std::string> SimAgent::texts(int line) {
    std::vector<std::string> out;
    for (const AgentMessage &message : messages())
        if (message.line == line) out.push_back(message.text);
    return out;
}

std::vector<std::string> SimAgent::take_texts(int line) {
    Socket &socket = *sockets_.at(static_cast<size_t>(line));
    const std::vector<std::string> all = texts(line);
    // `read` counts this line's texts, not positions in messages_: with 5 texts and `read` at 3,
    // the last 2 are returned.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(socket.read),
                                   all.end());
    socket.read = all.size();
    return fresh;
}

void SimAgent::clear() {
    poll();
    messages_.clear();
    messages_.shrink_to_fit();
    // The counts must go back to zero with the list, or take_texts() would start beyond its end.
    for (const auto &socket : sockets_) socket->read = 0;
}
