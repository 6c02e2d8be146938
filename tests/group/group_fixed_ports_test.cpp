// The group on its fixed ports: the server on 45001, the clients on 45000 and 45002 to 45008.
// These tests bind the fixed ports, so they never run beside each other (a resource lock of
// the test run); they skip themselves when another program of this host holds the ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group/group_ports.h"
#include "group/group_state.h"
#include "group_fixture.h"

namespace {

class FixedPortsTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        group_set_port_base_for_tests(GROUP_PORT_BASE);
        for (uint16_t port = 45000; port <= 45008; ++port) {
            if (!udp_port_free(port)) GTEST_SKIP() << "UDP port " << port << " is in use here";
        }
    }
};

uint16_t bound_port(int fd) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    return ntohs(bound.sin_port);
}

TEST(GroupPorts, ServerAndClientPortsNeverMeet) {
    group_reset_for_tests();
    EXPECT_EQ(group_server_port(), 45001);
    const std::vector<uint16_t> expected = {45000, 45002, 45003, 45004, 45005, 45006, 45007, 45008};
    for (int line = 0; line < 8; ++line) EXPECT_EQ(group_client_port(line), expected[line]);
    EXPECT_EQ(group_client_port(-1), 0);
    EXPECT_EQ(group_client_port(8), 0);
}

TEST_F(FixedPortsTest, ServerAndClientsFindEachOther) {
    start_server();
    EXPECT_EQ(bound_port(server_fd()), 45001);
    LineChannel line0{}, line1{};
    line1.line = 1;
    GroupClient *first = start_client(line0);
    GroupClient *second = start_client(line1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(bound_port(first->connection.socket), 45000);
    EXPECT_EQ(bound_port(second->connection.socket), 45002);
    // Both lines' Discovery broadcasts are answered and bring a KeepAlive each.
    run_until([&] { return log.count(4, "num=5555 state=0") == 4; });
    EXPECT_EQ(members(), (std::vector<MemberView>{{"5555", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (std::vector<QueuedCommand>{ccfc(3, "5555")}));
    EXPECT_EQ(ntohs(group_state().svr_addr->sin_port), 45001);
}

}  // namespace
