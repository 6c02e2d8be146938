// A group on the loopback, in one process on virtual time: the group server and clients of
// the library, and test sockets standing for the other gateways.  Every group port is moved
// to a block of free ports for the test, and the interface list holds one interface whose
// broadcast address is the loopback's, so that Discovery broadcasts reach the server here.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/line_channel.h"
#include "group/group_client.h"
#include "group/group_server.h"
#include "gsm_recorder.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

// A UDP socket of another gateway: bound to 127.0.0.1 on a port of the system's choice, or to
// every address on `port` (to hear broadcasts to it).
class GroupPeer {
  public:
    explicit GroupPeer(uint16_t port = 0);
    ~GroupPeer();
    GroupPeer(const GroupPeer &) = delete;
    GroupPeer &operator=(const GroupPeer &) = delete;

    uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    void send_to(uint16_t port, const std::string &datagram) const;
    // Answers the source of the last datagram received.
    void answer(const std::string &datagram) const;
    // The next datagram, waiting for it; nullopt (and a test failure) when none comes.
    std::optional<std::string> receive();
    // True when no datagram waits.
    bool quiet() const;
    const sockaddr_in &last_source() const { return source_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in source_{};
};

struct MemberView {
    std::string number;
    int state;
    int forward_target;
    bool operator==(const MemberView &) const = default;
};
void PrintTo(const MemberView &member, std::ostream *out);
void PrintTo(const QueuedCommand &command, std::ostream *out);

// Whether no socket of this host holds the UDP `port`.
bool udp_port_free(uint16_t port);

std::string keep_alive(const std::string &number, int state);
std::string discovery(const std::string &number, int state);
extern const char DISCOVERY_ANSWER[];
// "AT+CCFC=0,<mode>,\"<number>\"" with its 6000 ms pause.
QueuedCommand ccfc(int mode, const std::string &number);

class GroupTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    uint16_t server_port() const;
    uint16_t client_port(int line) const;

    // GROUP_MODE "SVR" and svr_create; fails the test when no server is made.
    void start_server();
    int server_fd() const;
    // The members in list order.
    std::vector<MemberView> members() const;
    // A member's report reaches the server and is handled.
    void report(GroupPeer &member, const std::string &datagram);

    // GROUP_MODE "CLI", GSM_NUMBER `number`, and cli_create for `channel`.
    GroupClient *start_client(LineChannel &channel, const char *number = "5555");

    // Waits for a datagram at `fd`, then runs every callback that is ready.
    void serve(int fd);
    // Runs every callback that is ready now.
    void settle();
    // Runs the callbacks of whatever arrives until `done` holds (a test failure when it does
    // not within the delivery limit).
    void run_until(const std::function<bool()> &done);

    TempRoot root;
    LogCapture log;
};
