/*
 * Gives the group tests their sockets, expected message texts and steps. SetUp redirects the
 * group's ports and broadcasts before any socket is opened, so peers and clients made later meet
 * on the same block. Datagrams travel over real loopback sockets, while the library's side moves
 * only when the event loop is run: a helper first waits for a socket to become readable, then runs
 * callbacks until none is ready. Once such a step returns, a test can look at members, log and
 * replies without further waiting.
 */
#include "group_fixture.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

#include "group/group_members.h"
#include "group/group_ports.h"
#include "group/group_state.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

// Delivery on the loopback is immediate; the limit only keeps a broken run from hanging.
constexpr int DELIVERY_LIMIT_MS = 5000;
// Nine ports are used; stepping by ten keeps neighbouring blocks apart.
constexpr int PORT_BLOCK = 10;  // the ports that group mode uses: base to base + 8

// A block of free ports, away from the fixed ones, that depends on the process.
uint16_t free_port_base() {
    // Test processes running side by side mostly start at different blocks. Process 12345 starts
    // at 345 and tries 23450 to 23459 first; the search wraps after block 999, so the highest port
    // is 29999.
    const int start = static_cast<int>(getpid() % 1000);
    for (int i = 0; i < 1000; ++i) {
        const auto base = static_cast<uint16_t>(20000 + ((start + i) % 1000) * PORT_BLOCK);
        bool all_free = true;
        for (int port = base; port < base + PORT_BLOCK && all_free; ++port)
            all_free = udp_port_free(static_cast<uint16_t>(port));
        if (all_free) return base;
    }
    ADD_FAILURE() << "no free block of UDP ports";
    // ADD_FAILURE does not leave the function, so a value is still needed; the test is already
    // marked as failed.
    return 20000;
}

// One interface whose broadcast address is the loopback's.
std::vector<InterfaceAddress> loopback_broadcast() {
    InterfaceAddress test_net;
    test_net.name = "test0";
    inet_pton(AF_INET, "192.0.2.1", &test_net.address);
    inet_pton(AF_INET, "255.255.255.0", &test_net.netmask);
    inet_pton(AF_INET, "127.255.255.255", &test_net.broadcast);
    return {test_net};
}

// A limit of 0 only looks and returns at once. An error event without POLLIN counts as not
// readable.
bool readable(int fd, int limit_ms) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, limit_ms) == 1 && (watched.revents & POLLIN) != 0;
}

}  // namespace

// A probe without address reuse binds only a port that no socket holds.
bool udp_port_free(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // The address stays zero, which is INADDR_ANY, so the bind also fails when a socket holds the
    // port on just one local address. If no socket could be made, the bind fails too and the port
    // counts as taken.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

GroupPeer::GroupPeer(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT
    // here and below.
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = port == 0 ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0)
        << std::strerror(errno);
    // With port 0 the system chooses at bind, and only getsockname tells which port it was.
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

GroupPeer::~GroupPeer() {
    close(fd_);
}

void GroupPeer::send_to(uint16_t port, const std::string &datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
                     sizeof to),
              static_cast<ssize_t>(datagram.size()))
        << std::strerror(errno);
}

// Needs an earlier successful receive(): until then source_ is all zero and names no sender.
void GroupPeer::answer(const std::string &datagram) const {
    ASSERT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr *>(&source_), sizeof source_),
              static_cast<ssize_t>(datagram.size()))
        << std::strerror(errno);
}

std::optional<std::string> GroupPeer::receive() {
    if (!readable(fd_, DELIVERY_LIMIT_MS)) {
        ADD_FAILURE() << "no datagram arrived at port " << port_;
        return std::nullopt;
    }
    char buffer[2048];
    socklen_t length = sizeof source_;
    // Also records the sender in source_ for answer() and last_source(). MSG_DONTWAIT keeps the
    // call from blocking should the datagram be gone after the poll. An empty datagram gives an
    // empty string, not nullopt.
    ssize_t received = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr *>(&source_), &length);
    if (received < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(received));
}

// Looks only at what has already arrived and does not run the loop, so callers first call settle()
// or advance the time; otherwise a message still to be sent would be missed.
bool GroupPeer::quiet() const {
    return !readable(fd_, 0);
}

void PrintTo(const MemberView &member, std::ostream *out) {
    *out << "{" << member.number << ", state " << member.state << ", mark " << member.forward_target
         << "}";
}

void PrintTo(const QueuedCommand &command, std::ostream *out) {
    *out << "{" << command.text << ", " << command.interval_ms << " ms}";
}

// Ends in three line breaks where a Discovery has two. Tests compare whole datagrams, so the extra
// octet matters, also for the length limit.
std::string keep_alive(const std::string &number, int state) {
    return "KeepAlive KeepAlive ui/1.0\nnum: " + number + "\nstate: " + std::to_string(state) +
           "\n\n\n";
}

std::string discovery(const std::string &number, int state) {
    return "Discovery Discovery ui/1.0\nnum: " + number + "\nstate: " + std::to_string(state) +
           "\n\n";
}

const char DISCOVERY_ANSWER[] = "Discovery Discovery ui/1.0\naction:Ack\n\n";

QueuedCommand ccfc(int mode, const std::string &number) {
    return {"AT+CCFC=0," + std::to_string(mode) + ",\"" + number + "\"", 6000};
}

void GroupTest::SetUp() {
    group_reset_for_tests();
    // The overrides come after the reset so that it cannot undo them.
    group_set_port_base_for_tests(free_port_base());
    group_set_interface_lister_for_tests(loopback_broadcast);
    gsm_record_start(1);
}

void GroupTest::TearDown() {
    group_reset_for_tests();
}

uint16_t GroupTest::server_port() const {
    return group_server_port();
}

uint16_t GroupTest::client_port(int line) const {
    return group_client_port(line);
}

void GroupTest::start_server() {
    // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_EQ(setsyscfg("GROUP_MODE", "SVR"), 0);
    ASSERT_EQ(svr_create(), 0);
    ASSERT_NE(group_state().svr, nullptr);
}

int GroupTest::server_fd() const {
    // poll ignores a negative descriptor, so serve(-1) ends in a reported timeout, not in a wait
    // without end.
    return group_state().svr != nullptr ? group_state().svr->connection.socket : -1;
}

std::vector<MemberView> GroupTest::members() const {
    std::vector<MemberView> view;
    if (group_state().svr == nullptr) return view;
    for (datanode *node = datalist_first(group_state().svr->members); node != nullptr;
         node = datalist_next(node)) {
        const auto *member = static_cast<const GroupMember *>(datalist_itdata(node));
        // The number is copied into a string, so a view stays valid when later reports change the
        // list.
        view.push_back({member->number, member->state, member->forward_target});
    }
    return view;
}

// On return the server has handled the datagram and sent any reply, so members() and quiet() can
// be checked directly.
void GroupTest::report(GroupPeer &member, const std::string &datagram) {
    member.send_to(server_port(), datagram);
    serve(server_fd());
}

GroupClient *GroupTest::start_client(LineChannel &channel, const char *number) {
    EXPECT_EQ(setsyscfg("GROUP_MODE", "CLI"), 0);
    EXPECT_EQ(setsyscfg("GSM_NUMBER", number), 0);
    GroupClient *client = cli_create(&channel);
    EXPECT_NE(client, nullptr);
    return client;
}

void GroupTest::serve(int fd) {
    EXPECT_TRUE(readable(fd, DELIVERY_LIMIT_MS)) << "no datagram arrived";
    settle();
}

void GroupTest::settle() {
    // One callback can make another ready, as when a client's datagram reaches the server in the
    // same process, so the loop repeats until a pass runs nothing.
    while (loop_run_once(0) > 0) {
    }
}

// For exchanges of several messages, where one serve() may stop too early. The condition is tested
// after each settle(), then the loop waits up to 10 ms for more, for at most 500 rounds.
void GroupTest::run_until(const std::function<bool()> &done) {
    constexpr int STEP_MS = 10;
    for (int waited = 0; waited < DELIVERY_LIMIT_MS; waited += STEP_MS) {
        settle();
        if (done()) return;
        loop_run_once(STEP_MS);
    }
    ADD_FAILURE() << "the exchange did not come to its end";
}
