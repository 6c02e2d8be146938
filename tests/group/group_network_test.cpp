// A group server and the clients of a member gateway in one process, over the loopback: the
// member finds the server, reports its line, and the server's forwarding follows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group/group_state.h"
#include "group_fixture.h"
#include "platform/event_loop.h"

namespace {

using Commands = std::vector<QueuedCommand>;
using Members = std::vector<MemberView>;

class GroupNetworkTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        start_server();
    }
    // The member gateway's line finds the server: its Discovery broadcast is answered, and
    // the answer brings a KeepAlive at once.
    GroupClient *join(LineChannel &channel) {
        GroupClient *client = start_client(channel);
        const std::string reported = "num=5555 state=" + std::to_string(channel.hook_state);
        run_until([&] { return log.count(4, reported) == 2; });
        return client;
    }
};

TEST_F(GroupNetworkTest, MemberIsFoundAndTheServersLineFollowsItsHook) {
    LineChannel line0{};
    GroupClient *client = join(line0);
    EXPECT_EQ(members(), (Members{{"5555", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "5555")}));
    EXPECT_FALSE(timer_is_running(group_state().discovery));

    line0.hook_state = 1;
    keepAlive(client);
    serve(server_fd());
    EXPECT_EQ(members(), (Members{{"5555", 1, 0}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(4, "5555")}));

    line0.hook_state = 0;
    keepAlive(client);
    serve(server_fd());
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "5555")}));
}

TEST_F(GroupNetworkTest, KeepAlivesKeepTheMemberAndSilenceEndsIt) {
    LineChannel line0{};
    join(line0);
    gsm_record_take();
    for (int period = 1; period <= 6; ++period) {
        loop_advance(30000);
        run_until([&] { return log.count(4, "num=5555 state=0") == 2 + period; });
    }
    EXPECT_EQ(members(), (Members{{"5555", 0, 1}})) << "three minutes of keep-alives";
    EXPECT_TRUE(gsm_record_take().empty());

    stop_timer(group_state().keepalive);  // the member gateway falls silent
    loop_advance(64999);
    EXPECT_EQ(members().size(), 1u);
    loop_advance(1);
    EXPECT_TRUE(members().empty());
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(4, "5555")}));
}

TEST_F(GroupNetworkTest, ForwardingMovesBetweenMemberGateways) {
    GroupPeer other;
    report(other, keep_alive("1111", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    LineChannel line0{};
    GroupClient *client = join(line0);
    EXPECT_TRUE(gsm_record_take().empty()) << "1111 keeps the forwarding";
    report(other, keep_alive("1111", 1));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(4, "1111"), ccfc(3, "5555")}));
    line0.hook_state = 2;  // off hook for a fixed forward: busy, the mark stays
    keepAlive(client);
    serve(server_fd());
    report(other, keep_alive("1111", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    EXPECT_EQ(members(), (Members{{"5555", 2, 1}, {"1111", 0, 1}}));
}

}  // namespace
