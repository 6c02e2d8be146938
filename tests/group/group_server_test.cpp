// The group server over the loopback: its creation, the Discovery answer, the member list and
// the forward decision that each report drives, and the 65-second expiry.
#include "group/group_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "group/group_state.h"
#include "group/net_utils.h"
#include "group_fixture.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

using Commands = std::vector<QueuedCommand>;
using Members = std::vector<MemberView>;

// Every test here starts from a running server with an empty member list. Members are compared as
// number, reported state and forwarding mark, in list order.
class GroupServerTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        start_server();
    }
    GroupPeer a, b, c;  // three member gateways
    // ForwardChoiceTest indexes this array with Report::member, so its size and the values of A, B
    // and C have to stay in step.
    GroupPeer peers[3];
};

enum { A, B, C };

// The mode has to match exactly: lower case "svr" and "SVR " with a trailing blank are refused
// like an empty value. The test runs without the fixture, so it brings its own TempRoot and resets
// the group state itself at the end.
TEST(GroupServerCreation, OnlyWithGroupModeSvr) {
    TempRoot root;
    for (const char *mode : {"", "CLI", "svr", "SVR "}) {
        ASSERT_EQ(setsyscfg("GROUP_MODE", mode), 0);
        EXPECT_EQ(svr_create(), -1) << mode;
        EXPECT_EQ(group_state().svr, nullptr) << mode;
    }
    // A missing key is a case of its own, apart from the empty value tried in the loop.
    ASSERT_EQ(unsetsyscfg("GROUP_MODE"), 0);
    EXPECT_EQ(svr_create(), -1);
    EXPECT_EQ(group_state().svr, nullptr);
    group_reset_for_tests();
}

TEST_F(GroupTest, ServerListensOnItsPort) {
    start_server();
    EXPECT_EQ(log.count(4, "group server created!"), 1);
    // The address is read back from the socket, so the test sees what was really bound and not
    // what was asked for.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(server_fd(), reinterpret_cast<sockaddr *>(&bound), &length), 0);
    EXPECT_EQ(ntohs(bound.sin_port), server_port());
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
}

TEST_F(GroupTest, TakenPortLeavesTheGatewayWithoutServer) {
    // Address reuse works when both sockets ask for it. This one does not, so the server's bind
    // fails even though socket_init sets reuse.
    int holder = socket(AF_INET, SOCK_DGRAM, 0);  // bound without address reuse
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_port());
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(setsyscfg("GROUP_MODE", "SVR"), 0);
    EXPECT_EQ(svr_create(), -1);
    EXPECT_EQ(group_state().svr, nullptr);
    EXPECT_TRUE(log.contains(4, "listen sock failed!: "));
    EXPECT_TRUE(log.contains(1, "SYS ERROR: "));
    reset_cli_cf();  // nothing to do, nothing to break
    close(holder);
}

// A Discovery does two things: the sender gets an answer, and its number and state enter the list
// just as a KeepAlive's would. As the first idle member, 1111 gets the forwarding at once.
TEST_F(GroupServerTest, DiscoveryIsAnsweredToItsSourceAndRegistersTheMember) {
    report(a, discovery("1111", 0));
    EXPECT_EQ(a.receive(), DISCOVERY_ANSWER);
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    EXPECT_TRUE(log.contains(4, "num=1111 state=0"));
    EXPECT_EQ(log.count(3, "CHECK POINT"), 1);
}

TEST_F(GroupServerTest, KeepAliveIsNotAnswered) {
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    settle();
    EXPECT_TRUE(a.quiet());
}

// "DISCOVERYX" agrees with Discovery in its first nine letters and is answered. "Register" matches
// neither type, so 3333 never enters the list. 2222 stays unmarked because 1111 already holds the
// forwarding.
TEST_F(GroupServerTest, MessageTypesAreReadByTheirFirstNineLettersInAnyCase) {
    report(a, "keepalive keepalive ui/1.0\nnum: 1111\nstate: 0\n\n");
    report(b, "DISCOVERYX DISCOVERYX ui/1.0\nnum: 2222\nstate: 0\n\n");
    EXPECT_EQ(b.receive(), DISCOVERY_ANSWER);
    report(c, "Register Register ui/1.0\nnum: 3333\nstate: 0\n\n");
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}, {"2222", 0, 0}}));
}

// A report needs both values. With one missing, no half-filled member may appear and no command
// may be queued.
TEST_F(GroupServerTest, ReportsWithoutNumberOrStateAreIgnored) {
    report(a, "KeepAlive KeepAlive ui/1.0\nstate: 0\n\n");
    report(a, "KeepAlive KeepAlive ui/1.0\nnum: 1111\n\n");
    report(a, "KeepAlive KeepAlive ui/1.0\n\n");
    EXPECT_TRUE(members().empty());
    EXPECT_TRUE(gsm_record_take().empty());
}

// "numero" counts as a number line because it begins with "num". For the first peer "state: 1" is
// overridden by "stateX: 0", giving state 0 and the mark; for the second, 9 is overridden by 2222.
TEST_F(GroupServerTest, AttributesAreFoundByPrefixAndTheLastOneCounts) {
    report(a, "KeepAlive KeepAlive ui/1.0\nnumero: 1111\nstatus: 1\nstate: 1\nstateX: 0\n\n");
    report(b, "KeepAlive KeepAlive ui/1.0\nNUM: 9\nNum: 2222\nState: 2\n\n");
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}, {"2222", 2, 0}}));
}

// A sequence of reports, each followed by what the server queued for the module.
struct Report {
    int member;  // A, B or C
    const char *number;
    int state;
    // An empty list means that the report must queue nothing.
    Commands queued;
};

struct ForwardCase {
    const char *label;
    std::vector<Report> reports;
    Members members;  // at the end, in list order
};

class ForwardChoiceTest : public GroupServerTest,
                          public ::testing::WithParamInterface<ForwardCase> {};

// gsm_record_take empties the record, so each comparison covers the commands of one report alone.
// A command queued too early or too late therefore fails at the step where it happened.
TEST_P(ForwardChoiceTest, QueuesTheCommandsOfEachReport) {
    int step = 0;
    for (const Report &r : GetParam().reports) {
        report(peers[r.member], keep_alive(r.number, r.state));
        EXPECT_EQ(gsm_record_take(), r.queued) << "report " << step << " from " << r.number;
        ++step;
    }
    EXPECT_EQ(members(), GetParam().members);
}

// ccfc(3, n) is expected when n gets the forwarding and ccfc(4, n) when it loses it, the loss
// first. State 1 gives the forwarding up; state 2 keeps the mark but does not stop another idle
// member from being chosen. In IdleMembersTakeTurns the choice of 2222 leaves the list as 1111,
// 2222, and the later choice of 1111 moves it behind 2222. Entries are found by number and not by
// sender, so C's report for 1111 changes the entry A created.
const ForwardCase forward_cases[] = {
    {"FirstIdleMemberBecomesTheTarget",
     {{A, "1111", 0, {ccfc(3, "1111")}}, {A, "1111", 0, {}}},
     {{"1111", 0, 1}}},
    {"BusyTargetHandsOverToTheNextIdleMember",
     {{A, "1111", 0, {ccfc(3, "1111")}},
      {B, "2222", 0, {}},
      {A, "1111", 1, {ccfc(4, "1111"), ccfc(3, "2222")}}},
     {{"1111", 1, 0}, {"2222", 0, 1}}},
    {"IdleMembersTakeTurns",
     {{A, "1111", 0, {ccfc(3, "1111")}},
      {B, "2222", 0, {}},
      {A, "1111", 1, {ccfc(4, "1111"), ccfc(3, "2222")}},
      {A, "1111", 0, {}},
      {B, "2222", 1, {ccfc(4, "2222"), ccfc(3, "1111")}}},
     {{"2222", 1, 0}, {"1111", 0, 1}}},
    {"TheChosenMemberMovesToTheEnd",
     {{A, "1111", 1, {}},
      {B, "2222", 1, {}},
      {C, "3333", 1, {}},
      {B, "2222", 0, {ccfc(3, "2222")}}},
     {{"1111", 1, 0}, {"3333", 1, 0}, {"2222", 0, 1}}},
    {"OtherBusyStatesKeepTheMarkWhileAnotherIdleMemberIsChosen",
     {{A, "1111", 0, {ccfc(3, "1111")}}, {A, "1111", 2, {}}, {B, "2222", 0, {ccfc(3, "2222")}}},
     {{"1111", 2, 1}, {"2222", 0, 1}}},
    {"NoIdleMemberNoCommand",
     {{A, "1111", 1, {}}, {B, "2222", 2, {}}},
     {{"1111", 1, 0}, {"2222", 2, 0}}},
    {"ReportWithAnotherMembersNumberChangesOnlyThatEntry",
     {{A, "1111", 0, {ccfc(3, "1111")}},
      {B, "2222", 0, {}},
      {C, "1111", 1, {ccfc(4, "1111"), ccfc(3, "2222")}}},
     {{"1111", 1, 0}, {"2222", 0, 1}}},
};

// The label becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ForwardChoiceTest, ::testing::ValuesIn(forward_cases),
                         [](const auto &c) { return std::string(c.param.label); });

// 1111 reports at 0 s and 2222 at 10 s. 10000 + 54999 ms is one millisecond short of 1111's limit;
// the next one removes it and hands the forwarding to 2222. Another 10 s brings 2222 to its own 65
// s, and with nobody left there is a withdrawal and no new choice.
TEST_F(GroupServerTest, SilentMemberExpiresAfter65Seconds) {
    report(a, keep_alive("1111", 0));
    loop_advance(10000);
    report(b, keep_alive("2222", 0));
    gsm_record_take();
    loop_advance(54999);
    EXPECT_EQ(members().size(), 2u) << "not yet at 64.999 s";
    EXPECT_TRUE(gsm_record_take().empty());
    loop_advance(1);
    EXPECT_EQ(members(), (Members{{"2222", 0, 1}}));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(4, "1111"), ccfc(3, "2222")}));
    loop_advance(10000);
    EXPECT_TRUE(members().empty());
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(4, "2222")}));
    EXPECT_EQ(loop_timer_count(), 0) << "the members' timers are released";
}

// The Discovery at 60 s restarts the period just as a KeepAlive does, so the member lasts until
// 125 s instead of 65 s.
TEST_F(GroupServerTest, EveryReportRestartsTheExpiry) {
    report(a, keep_alive("1111", 0));
    loop_advance(60000);
    report(a, discovery("1111", 0));
    loop_advance(64999);
    EXPECT_EQ(members().size(), 1u);
    loop_advance(1);
    EXPECT_TRUE(members().empty());
}

// 1111 renews at 60 s, so at 65 s the limit is reached for 2222 alone. It was busy and had no
// mark, so there is no forwarding to withdraw, and 1111 keeps its own.
TEST_F(GroupServerTest, ExpiryOfAMemberThatIsNoTargetQueuesNothing) {
    report(b, keep_alive("2222", 1));
    report(a, keep_alive("1111", 0));
    gsm_record_take();
    loop_advance(60000);
    report(a, keep_alive("1111", 0));
    loop_advance(5000);  // 2222 silent for 65 s
    EXPECT_EQ(members(), (Members{{"1111", 0, 1}}));
    EXPECT_TRUE(gsm_record_take().empty());
}

// State 2 leaves 1111 marked while 2222 is chosen as well, which gives two marks to clear. The
// reset touches the marks alone: entries, states and order stay, and nothing is reported to the
// peers.
TEST_F(GroupServerTest, ResetClearsEveryMark) {
    report(a, keep_alive("1111", 0));
    report(b, keep_alive("2222", 0));
    report(a, keep_alive("1111", 2));
    gsm_record_take();
    ASSERT_EQ(members(), (Members{{"1111", 2, 1}, {"2222", 0, 1}}));
    reset_cli_cf();
    EXPECT_EQ(members(), (Members{{"1111", 2, 0}, {"2222", 0, 0}}));
}

// The login state decides about the mark and not about the command: with state 0 the command is
// still queued. Both 0 and -1 count as not registered.
TEST_F(GroupServerTest, UnregisteredModuleMarksNoMember) {
    gsm_record_set_login(0);
    report(a, keep_alive("1111", 0));
    EXPECT_EQ(gsm_record_take(), (Commands{ccfc(3, "1111")}));
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}}));
    gsm_record_set_login(-1);
    report(b, keep_alive("2222", 0));
    EXPECT_EQ(members(), (Members{{"1111", 0, 0}, {"2222", 0, 0}}));
}

}  // namespace
