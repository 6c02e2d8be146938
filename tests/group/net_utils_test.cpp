// The network helpers of group mode: the server address text, the UDP sockets, the interface
// list and the broadcast over it.
#include "group/net_utils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "group/group_server.h"
#include "group/interface_list.h"
#include "group_fixture.h"

namespace {

struct AtonCase {
    const char *text;
    int result;
    const char *address;  // dotted, when the result is 0
    uint16_t port;
};

class SockAtonTest : public ::testing::TestWithParam<AtonCase> {};

// The address is compared only after a successful parse; for a refused text the return value is
// all that counts.
TEST_P(SockAtonTest, ParsesAddressAndPort) {
    const AtonCase &c = GetParam();
    sockaddr_in address{};
    ASSERT_EQ(sock_aton(c.text, &address, sizeof address), c.result) << c.text;
    if (c.result != 0) return;
    EXPECT_EQ(address.sin_family, AF_INET);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    EXPECT_STREQ(text, c.address);
    EXPECT_EQ(ntohs(address.sin_port), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SockAtonTest,
    ::testing::Values(
        AtonCase{"192.168.1.10", 0, "192.168.1.10", 0},
        AtonCase{"192.168.1.10:5000", 0, "192.168.1.10", 5000},
        AtonCase{" 10.0.0.1", 0, "10.0.0.1", 0}, AtonCase{"010.0.0.1", 0, "10.0.0.1", 0},
        AtonCase{"1.2.3.4x", 0, "1.2.3.4", 0}, AtonCase{"1.2.3.4 :80", 0, "1.2.3.4", 0},
        AtonCase{"1.2.3.4:65535", 0, "1.2.3.4", 65535}, AtonCase{"0.0.0.0:0", 0, "0.0.0.0", 0},
        AtonCase{"  10.0.0.1", -1, "", 0}, AtonCase{"192.168.1.300", -1, "", 0},
        AtonCase{"1.2.3", -1, "", 0}, AtonCase{"1.2.3.", -1, "", 0}, AtonCase{"1..2.3", -1, "", 0},
        AtonCase{"1-2.3.4", -1, "", 0}, AtonCase{"1.2.3.4:", -1, "", 0},
        AtonCase{"1.2.3.4:65536", -1, "", 0}, AtonCase{"1.2.3.99999999999999999999", -1, "", 0},
        AtonCase{"-1.2.3.4", -1, "", 0}, AtonCase{"", -1, "", 0}));

// One octet less than a sockaddr_in is already too little, even for a text that would parse.
TEST(SockAton, NeedsRoomForAnIpv4Address) {
    sockaddr_in address{};
    EXPECT_EQ(sock_aton("1.2.3.4", &address, sizeof address - 1), -1);
    EXPECT_EQ(sock_aton(nullptr, &address, sizeof address), -1);
}

// Port 0 lets the system pick a free port, which is read back and then requested again while the
// first socket is still open. The second bind works only because both sockets were made with
// address reuse.
TEST(SocketInit, BindsThePortOnEveryAddressWithReuse) {
    int first = socket_init(0);
    ASSERT_GE(first, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(first, reinterpret_cast<sockaddr *>(&bound), &length);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    int second = socket_init(ntohs(bound.sin_port));
    EXPECT_GE(second, 0) << "address reuse lets a second socket bind the port";
    close(second);
    close(first);
}

// listed_interfaces reads this at each call, so a test can change the list after SetUp has
// installed the lister.
std::vector<InterfaceAddress> listed;

std::vector<InterfaceAddress> listed_interfaces() {
    return listed;
}

// The netmask is the same for every entry. A null broadcast leaves that field as InterfaceAddress
// initialises it, which stands for an interface without a broadcast address.
InterfaceAddress entry(const char *name, const char *address, const char *broadcast) {
    InterfaceAddress made;
    made.name = name;
    inet_pton(AF_INET, address, &made.address);
    inet_pton(AF_INET, "255.255.255.0", &made.netmask);
    if (broadcast != nullptr) inet_pton(AF_INET, broadcast, &made.broadcast);
    return made;
}

// A record has null pointers for addresses that were not asked for or do not exist; they show up
// as "-" in the expected lines.
std::string dotted(const sockaddr_in *address) {
    if (address == nullptr) return "-";
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    return text;
}

// name address broadcast netmask, one interface per entry.
std::vector<std::string> describe(InterfaceInfo *list) {
    std::vector<std::string> out;
    for (InterfaceInfo *info = list; info != nullptr; info = info->next) {
        out.push_back(std::string(info->name) + " " + dotted(info->address) + " " +
                      dotted(info->broadcast) + " " + dotted(info->netmask));
    }
    // The list is released here, after its text has been copied, so callers may pass a fresh
    // result straight in and must not use it afterwards.
    free_ifi_infos(list);
    return out;
}

class InterfaceListTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        // One interface of each kind the selection tells apart: loopback, ordinary with broadcast,
        // alias (a colon in its name) and one without a broadcast address.
        listed = {entry("lo", "127.0.0.1", nullptr), entry("eth0", "192.0.2.2", "192.0.2.255"),
                  entry("eth0:1", "198.51.100.2", "198.51.100.255"),
                  entry("ppp0", "203.0.113.9", nullptr)};
        group_set_interface_lister_for_tests(listed_interfaces);
        sock = socket_init(0);
    }
    void TearDown() override {
        close(sock);
        GroupTest::TearDown();
    }
    int sock = -1;
};

using Lines = std::vector<std::string>;

// With no flags the loopback and the alias are left out, and the broadcast and netmask fields stay
// null. Each flag adds one thing: an interface kind or an address field. ppp0 shows "-" even with
// IFI_BROADCAST because it has no such address.
TEST_F(InterfaceListTest, FlagsSelectInterfacesAndAddresses) {
    EXPECT_EQ(describe(get_ifi_infos(sock, 0)),
              (Lines{"eth0 192.0.2.2 - -", "ppp0 203.0.113.9 - -"}));
    EXPECT_EQ(describe(get_ifi_infos(sock, IFI_BROADCAST)),
              (Lines{"eth0 192.0.2.2 192.0.2.255 -", "ppp0 203.0.113.9 - -"}));
    EXPECT_EQ(describe(get_ifi_infos(sock, IFI_ALIAS | IFI_LOOPBACK | IFI_NETMASK)),
              (Lines{"lo 127.0.0.1 - 255.255.255.0", "eth0 192.0.2.2 - 255.255.255.0",
                     "eth0:1 198.51.100.2 - 255.255.255.0", "ppp0 203.0.113.9 - 255.255.255.0"}));
}

// The flags expected here follow from what entry() was given, and the port in each address is the
// one the socket is bound to, not one from the lister.
TEST_F(InterfaceListTest, RecordsCarryFlagsAndTheSocketsPort) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(sock, reinterpret_cast<sockaddr *>(&bound), &length);
    InterfaceInfo *list = get_ifi_infos(sock, IFI_LOOPBACK | IFI_BROADCAST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->flags, IFF_UP | IFF_LOOPBACK);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->flags, IFF_UP | IFF_BROADCAST);
    EXPECT_EQ(list->next->address->sin_port, bound.sin_port);
    EXPECT_EQ(list->next->destination, nullptr);
    free_ifi_infos(list);
}

TEST_F(InterfaceListTest, SocketBoundToOneAddressListsOnlyThatInterface) {
    int bound = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(describe(get_ifi_infos(bound, IFI_LOOPBACK)), (Lines{"lo 127.0.0.1 - -"}));
    EXPECT_EQ(get_ifi_infos(bound, 0), nullptr);
    close(bound);
    EXPECT_EQ(get_ifi_infos(-1, 0), nullptr) << "no socket address, no list";
}

// Two interfaces share the loopback's broadcast address, so one listener gets one copy for each;
// ppp0 adds none. The result is the length of the message, 5, and not the 10 octets sent in total.
TEST_F(InterfaceListTest, BroadcastReachesEveryBroadcastAddress) {
    GroupPeer listener(server_port());
    listed = {entry("eth0", "192.0.2.2", "127.255.255.255"), entry("ppp0", "203.0.113.9", nullptr),
              entry("eth1", "198.51.100.2", "127.255.255.255")};
    EXPECT_EQ(broadcast(sock, "hello", 5, 0, server_port()), 5);
    EXPECT_EQ(listener.receive(), "hello");
    EXPECT_EQ(listener.receive(), "hello");
    EXPECT_TRUE(listener.quiet());
}

// An interface without a broadcast address and an empty list both give -1. The count of 1 covers
// both calls, so just one of them logs "FAILED". The invalid socket fails with a system error in
// the log.
TEST_F(InterfaceListTest, BroadcastWithoutBroadcastAddressFails) {
    listed = {entry("ppp0", "203.0.113.9", nullptr)};
    EXPECT_EQ(broadcast(sock, "hello", 5, 0, server_port()), -1);
    listed.clear();
    EXPECT_EQ(broadcast(sock, "hello", 5, 0, server_port()), -1);
    EXPECT_EQ(log.count(2, "FAILED"), 1);
    EXPECT_EQ(broadcast(-1, "hello", 5, 0, server_port()), -1);
    EXPECT_TRUE(log.contains(1, "SYS ERROR: "));
}

}  // namespace
