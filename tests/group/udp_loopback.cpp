/*
 * Carries test datagrams over real UDP sockets on the loopback. The constructor connects the
 * sender to the port the receiver was given, so send needs no address; receive waits for a
 * datagram, stores it in the connection and sets its length. Socket errors are recorded as test
 * failures.
 */
#include "udp_loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "group/ui_reader.h"

namespace {

// Delivery on the loopback is immediate; the limit only keeps a broken run from hanging.
constexpr int DELIVERY_LIMIT_MS = 5000;

int bound_socket() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose, which keeps parallel runs apart.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0)
        << std::strerror(errno);
    return fd;
}

}  // namespace

UdpLoopback::UdpLoopback() : receiver_(bound_socket()), sender_(bound_socket()) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    EXPECT_EQ(getsockname(receiver_, reinterpret_cast<sockaddr *>(&address), &length), 0);
    EXPECT_EQ(connect(sender_, reinterpret_cast<sockaddr *>(&address), length), 0)
        << std::strerror(errno);
}

UdpLoopback::~UdpLoopback() {
    close(sender_);
    close(receiver_);
}

// ASSERT_EQ returns from the function, so this one has to return void.
void UdpLoopback::send(const std::string &datagram) const {
    ASSERT_EQ(::send(sender_, datagram.data(), datagram.size(), 0),
              static_cast<ssize_t>(datagram.size()))
        << std::strerror(errno);
}

int UdpLoopback::receive(UiConnection *conn) const {
    std::memset(conn->buffer, 0, sizeof conn->buffer);
    if (!datagram_waiting()) {
        ADD_FAILURE() << "no datagram arrived";
        // An empty datagram keeps a following parse from using the length of an earlier one.
        conn_set_datagram(conn, receiver_, 0);
        return -1;
    }
    // The poll has already waited, so this read need not block.
    ssize_t received = recv(receiver_, conn->buffer, sizeof conn->buffer, MSG_DONTWAIT);
    EXPECT_GE(received, 0) << std::strerror(errno);
    conn_set_datagram(conn, receiver_, static_cast<int32_t>(received));
    return static_cast<int>(received);
}

bool UdpLoopback::datagram_waiting() const {
    pollfd watched{receiver_, POLLIN, 0};
    return poll(&watched, 1, DELIVERY_LIMIT_MS) == 1 && (watched.revents & POLLIN) != 0;
}
