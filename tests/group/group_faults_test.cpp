// Faults of the group protocol as first drawn up, each mended: a client port that was the
// server's, an answer answered for ever, a short message that swallowed the next datagram, a
// reported number written unchecked into "AT+CCFC", forwarding commands queued on every report
// while the module is unregistered, and a member list without bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "group/group_state.h"
#include "group/member_report.h"
#include "group_fixture.h"
#include "platform/event_loop.h"

namespace {

using Commands = std::vector<QueuedCommand>;
using Members = std::vector<MemberView>;

class GroupFaultTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        start_server();
    }
    GroupPeer a, b;
};

// Line 1's client once listened on the server's port and took line 0's broadcast for the
// server's answer.  With no server in the group, both lines keep looking for one.
TEST_F(GroupTest, NoClientSharesTheServersPort) {
    for (int line = 0; line < 8; ++line) EXPECT_NE(client_port(line), server_port()) << line;
    LineChannel line0{}, line1{};
    line1.line = 1;
    start_client(line0);
    start_client(line1);
    for (int round = 0; round < 3; ++round) {
        settle();
        loop_advance(6000);
    }
    settle();
    EXPECT_EQ(group_state().svr_addr, nullptr) << "a Discovery of the group taken for an answer";
    EXPECT_TRUE(timer_is_running(group_state().discovery));
}

// Two servers once answered each other's answers for ever.
TEST_F(GroupFaultTest, AnAnswerIsNeverAnswered) {
    for (const char *answer : {"Discovery Discovery ui/1.0\naction:Ack\n\n",
                               "Discovery Discovery ui/1.0\naction: Ack\nnum: 1111\nstate: 0\n\n",
                               "discovery x\nACTION: anything\n\n"}) {
        report(a, answer);
        settle();
        EXPECT_TRUE(a.quiet()) << answer;
    }
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}})) << "the answer's report still counts";
}

struct SwallowCase {
    const char *label;
    std::string first;  // not a whole message
};

class SwallowTest : public GroupFaultTest, public ::testing::WithParamInterface<SwallowCase> {};

// The reader once took the datagram behind a short message as its rest.
TEST_P(SwallowTest, NextDatagramIsAMessageOfItsOwn) {
    a.send_to(server_port(), GetParam().first);
    a.send_to(server_port(), keep_alive("2222", 0));
    serve(server_fd());
    EXPECT_EQ(members(), (Members{{"2222", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "2222")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwallowTest,
    ::testing::Values(
        SwallowCase{"ShortBody",
                    "KeepAlive KeepAlive ui/1.0\nnum: 3333\nstate: 0\nContent-Length: 60\n\nabc"},
        SwallowCase{"BodyAnnouncedButAbsent",
                    "KeepAlive KeepAlive ui/1.0\nnum: 3333\nstate: 0\nContent-Length: 9\n\n"},
        SwallowCase{"HeadersWithoutEnd", "KeepAlive KeepAlive ui/1.0\nnum: 3333\n"}),
    [](const auto &c) { return std::string(c.param.label); });

TEST_F(GroupFaultTest, MalformedDatagramsAreCounted) {
    report(a, "KeepAlive KeepAlive ui/1.0\nnum: 3333\nstate: 0\nContent-Length: 60\n\nabc");
    report(a, "KeepAlive KeepAlive ui/1.0\nbad.line\n\n");
    report(a, std::string(600, 'x'));
    report(a, "KeepAlive KeepAlive ui/1.0\nnum: 3333\nstate: 0\nContent-Length: 3\n\nabc");
    EXPECT_EQ(group_malformed_count(), 3);
    EXPECT_TRUE(log.contains(4, "group message dropped: not a whole message (2 so far)"));
    EXPECT_TRUE(log.contains(4, "group message dropped: longer than one message (3 so far)"));
    EXPECT_EQ(members(), (Members{{"3333", 0, 1}})) << "a whole body is fine";
}

struct NumberCase {
    const char *number;
    bool accepted;
};

class MemberNumberTest : public GroupFaultTest, public ::testing::WithParamInterface<NumberCase> {};

// A reported number once went unchecked into AT+CCFC=0,3,"%s".
TEST_P(MemberNumberTest, OnlyPhoneNumbersReachTheModule) {
    const NumberCase &c = GetParam();
    EXPECT_EQ(member_number_ok(c.number), c.accepted);
    report(a, keep_alive(c.number, 0));
    if (c.accepted) {
        EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, c.number)}));
        EXPECT_EQ(members().size(), 1u);
    } else {
        EXPECT_TRUE(gsm_record_take().empty());
        EXPECT_TRUE(members().empty());
        EXPECT_TRUE(log.contains(2, "is no phone number: report ignored"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberNumberTest,
                         ::testing::Values(NumberCase{"1111", true},
                                           NumberCase{"+4915112345678", true},
                                           NumberCase{"12345678901234567890", true},
                                           NumberCase{"+1234567890123456789", true},
                                           NumberCase{"123456789012345678901", false},
                                           NumberCase{"1111\",3,\"666", false},
                                           NumberCase{"1111;+CFUN=0", false},
                                           NumberCase{"++1", false}, NumberCase{"1+1", false},
                                           NumberCase{"+", false}, NumberCase{"12a", false},
                                           NumberCase{"1 2", false}, NumberCase{"*21#", false}));

TEST_F(GroupFaultTest, EmptyNumberIsNoPhoneNumber) {
    report(a, "KeepAlive KeepAlive ui/1.0\nnum:\nstate: 0\n\n");
    EXPECT_TRUE(members().empty());
    EXPECT_TRUE(gsm_record_take().empty());
}

TEST_F(GroupFaultTest, MalformedStateChangesNothing) {
    report(a, keep_alive("1111", 0));
    gsm_record_take();
    for (const char *state : {"idle", "", "-", "99999999999", "\x01"}) {
        report(a, std::string("KeepAlive KeepAlive ui/1.0\nnum: 1111\nstate: ") + state + "\n\n");
        report(b, std::string("KeepAlive KeepAlive ui/1.0\nnum: 2222\nstate: ") + state + "\n\n");
    }
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
    EXPECT_TRUE(gsm_record_take().empty());
    EXPECT_TRUE(log.contains(2, "FAILED: member 2222 reports state \"idle\": report ignored"));
    report(a, std::string("KeepAlive KeepAlive ui/1.0\nnum: 1111\nstate:  1x\n\n"));
    EXPECT_EQ(members(), (Members{{"1111", 1, 0}})) << "read as atoi reads it";
}

TEST_F(GroupFaultTest, FloodOfOneRefusedReportIsLoggedOncePerBurst) {
    for (int i = 0; i < 20; ++i) report(a, keep_alive("1111\r[1] forged", 0));
    report(a, keep_alive("12a", 0));
    EXPECT_EQ(log.count(2,
                        "FAILED: member number \"1111\\r[1] forged\" is no phone number: "
                        "report ignored"),
              1);
    EXPECT_EQ(log.count(2, "group member report: the same refused 19 more times"), 1);
    EXPECT_TRUE(log.contains(2, "FAILED: member number \"12a\""));
}

// Every report once queued the registration again while the module was unregistered.
TEST_F(GroupFaultTest, UnregisteredModuleIsToldOnceUntilItForgets) {
    gsm_record_set_login(0);
    for (int i = 0; i < 5; ++i) {
        report(a, keep_alive("1111", 0));
        report(b, keep_alive("2222", 0));
    }
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    // Registered, the module sends its default settings (they erase forwarding): told again.
    gsm_record_set_login(1);
    reset_cli_cf();
    report(b, keep_alive("2222", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    EXPECT_EQ(members(), (Members{{"2222", 0, 0}, {"1111", 0, 1}}));
    report(a, keep_alive("1111", 0));
    EXPECT_TRUE(gsm_record_take().empty());
    // A RING clears the marks: the next choice sends the command again.
    reset_cli_cf();
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "2222")}));
}

// A command the queue refused once counted as told: the member was marked, and the module
// never heard of the forwarding until a RING.
TEST_F(GroupFaultTest, RefusedCommandIsNotTakenAsTold) {
    gsm_record_refuse(true);
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}}));
    gsm_record_refuse(false);
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
}

TEST_F(GroupFaultTest, ErasingAnotherMembersForwardingIsNotSent) {
    report(a, keep_alive("1111", 0));
    report(a, keep_alive("1111", 2));
    report(b, keep_alive("2222", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111"), ccfc(3, "2222")}));
    report(a, keep_alive("1111", 1));  // the module forwards to 2222: nothing to erase
    EXPECT_TRUE(gsm_record_take().empty());
    EXPECT_EQ(members(), (Members{{"1111", 1, 0}, {"2222", 0, 1}}));
}

TEST_F(GroupFaultTest, MemberListIsCapped) {
    std::vector<std::unique_ptr<GroupPeer>> peers;
    for (int i = 0; i < 33; ++i) {
        peers.push_back(std::make_unique<GroupPeer>());
        report(*peers.back(), keep_alive(std::to_string(1000 + i), 1));
    }
    EXPECT_EQ(members().size(), 32u);
    EXPECT_TRUE(log.contains(2, "FAILED: group full (32 members), member 1032 refused"));
    loop_advance(65000);
    report(*peers.back(), keep_alive("1032", 0));
    EXPECT_EQ(members(), (Members{{"1032", 0, 1}}));
}

}  // namespace
