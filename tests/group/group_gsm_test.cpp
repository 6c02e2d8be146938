// The group server with the GSM module itself: its forwarding commands join the module's
// queue, it marks a member only once the module reports registration, and the module's RING
// clears the marks through the peer call the daemon plugs in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "group/group_forward.h"
#include "group_fixture.h"
#include "gsm/at_parser.h"
#include "gsm/gsm.h"
#include "gsm/gsm_module.h"

namespace {

using Members = std::vector<MemberView>;

class GroupGsmTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        group_set_gsm_for_tests({nullptr, nullptr});  // the module's own queue and flag
        gsm_reset_for_tests();
        ASSERT_NE(gsm_init(&channel), nullptr);
        GsmPeers peers{};
        peers.reset_cli_cf = reset_cli_cf;
        gsm_set_peers(peers);
        start_server();
    }
    void TearDown() override {
        GroupTest::TearDown();
        gsm_reset_for_tests();
    }
    // A line from the module, as the serial console hands it over.
    void module_says(const char *text) {
        std::string line = std::string(text) + "\r";
        parse_tty_info(&channel, line.data());
    }
    // The forwarding commands in the module's queue: "text (pause)".
    std::vector<std::string> forwarding_queued() const {
        std::vector<std::string> out;
        for (datanode *node = datalist_first(gsm_current()->cmd_list); node != nullptr;
             node = datalist_next(node)) {
            const auto *command = static_cast<const AtCommand *>(datalist_itdata(node));
            if (std::strncmp(command->cmd, "AT+CCFC", 7) == 0)
                out.push_back(std::string(command->cmd) + " (" + std::to_string(command->interval) +
                              ")");
        }
        return out;
    }
    LineChannel channel{};
    GroupPeer a, b;
};

TEST_F(GroupGsmTest, CommandsJoinTheModulesQueueAndRegistrationMarks) {
    ASSERT_LE(gsm_login_state(), 0);
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(forwarding_queued(), std::vector<std::string>{"AT+CCFC=0,3,\"1111\" (6000)"});
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}})) << "not registered: no mark";

    module_says("+CREG: 0,1");
    ASSERT_EQ(gsm_login_state(), 1);
    report(b, keep_alive("2222", 0));
    report(a, keep_alive("1111", 1));
    // Three decisions (to 1111, its erasure, to 2222): the one still waiting is the last.
    EXPECT_EQ(forwarding_queued(), (std::vector<std::string>{"AT+CCFC=0,3,\"2222\" (6000)"}));
    EXPECT_EQ(members(), (Members{{"1111", 1, 0}, {"2222", 0, 1}}));
}

TEST_F(GroupGsmTest, RingClearsTheMarksAndTheNextChoiceTellsTheModuleAgain) {
    module_says("+CREG: 0,1");
    report(a, keep_alive("1111", 0));
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(forwarding_queued().size(), 1u);
    loop_advance(60000);  // the module is told
    ASSERT_TRUE(forwarding_queued().empty());
    module_says("RING");
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}}));
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(forwarding_queued().size(), 1u);
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
}

// A RING while a registration still waited cleared what the server knew, and the command was
// written after all: the module forwarded to a member the server no longer took for the
// target, so neither that member's busy report nor its expiry erased it.
TEST_F(GroupGsmTest, RingDropsTheForwardingChangeStillWaiting) {
    module_says("+CREG: 0,1");
    loop_advance(60000);  // the module's default settings are written
    report(a, keep_alive("1111", 0));
    ASSERT_EQ(forwarding_queued().size(), 1u);
    module_says("RING");
    EXPECT_TRUE(forwarding_queued().empty()) << "the module would forward to 1111 unbeknown";
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}}));
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(forwarding_queued(), std::vector<std::string>{"AT+CCFC=0,3,\"1111\" (6000)"});
    loop_advance(60000);  // written: the module forwards to 1111
    ASSERT_TRUE(forwarding_queued().empty());
    report(a, keep_alive("1111", 1));
    EXPECT_EQ(forwarding_queued(), std::vector<std::string>{"AT+CCFC=0,4,\"1111\" (6000)"});
}

// 400 KeepAlive datagrams of two members that flip between busy and idle once queued 399
// "AT+CCFC" commands of 6 s each: 40 minutes in which no call or SMS got the module.
TEST_F(GroupGsmTest, FloodOfDecisionsLeavesOneForwardingCommandWaitingTheLast) {
    module_says("+CREG: 0,1");
    const int before = gsm_queue_length();
    for (int i = 0; i < 200; ++i) {
        report(a, keep_alive("1111", i % 2));
        report(b, keep_alive("2222", 1 - i % 2));
        ASSERT_LE(forwarding_queued().size(), 1u) << "after report " << i;
    }
    EXPECT_EQ(gsm_queue_length(), before + 1);
    // The last decision: 1111 busy, 2222 idle, so the module forwards to 2222.
    EXPECT_EQ(forwarding_queued(), std::vector<std::string>{"AT+CCFC=0,3,\"2222\" (6000)"});
    EXPECT_EQ(members(), (Members{{"1111", 1, 0}, {"2222", 0, 1}}));
}

}  // namespace
