// The group client over the loopback: its creation, the Discovery broadcast every 6 s until an
// answer, the KeepAlive at once and every 30 s, on every hook change, and to GROUP_SVR.
#include "group/group_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "group/group_state.h"
#include "group_fixture.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

class GroupClientTest : public GroupTest {
  protected:
    LineChannel channel{};
};

// Stands for the group server: hears the broadcasts to the server's port.
class ListeningClientTest : public GroupClientTest {
  protected:
    // The base SetUp must run first: it picks this test's block of ports, and server_port()
    // depends on that choice.
    void SetUp() override {
        GroupClientTest::SetUp();
        server = std::make_unique<GroupPeer>(server_port());
    }
    void TearDown() override {
        server.reset();
        GroupClientTest::TearDown();
    }
    // The server side answers the last Discovery, which came from `to`; `to` handles it.
    void answer_discovery(GroupClient *to) {
        // answer() replies to the source of the last datagram received, so a test has to call
        // server->receive() before this. serve() then runs the loop until nothing is ready, so a
        // KeepAlive set off by the answer has already been sent on return.
        server->answer(DISCOVERY_ANSWER);
        serve(to->connection.socket);
    }
    std::unique_ptr<GroupPeer> server;
    GroupClient *client = nullptr;
};

struct CreationCase {
    const char *mode;    // null: absent
    const char *number;  // null: absent
    bool created;
};

class ClientCreationTest : public GroupClientTest,
                           public ::testing::WithParamInterface<CreationCase> {};

// Creation needs all three: the mode spelt exactly "CLI", a number that is present, and one that
// is not empty. Each of the first five cases breaks one of these, and the last meets them all.
TEST_P(ClientCreationTest, NeedsGroupModeCliAndANumber) {
    const CreationCase &c = GetParam();
    if (c.mode != nullptr) {
        ASSERT_EQ(setsyscfg("GROUP_MODE", c.mode), 0);
    }
    if (c.number != nullptr) {
        ASSERT_EQ(setsyscfg("GSM_NUMBER", c.number), 0);
    }
    GroupClient *client = cli_create(&channel);
    EXPECT_EQ(client != nullptr, c.created);
    EXPECT_EQ(keepAlive(client), c.created ? 0 : -1);  // a channel without client calls it too
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientCreationTest,
    ::testing::Values(CreationCase{nullptr, "5555", false}, CreationCase{"SVR", "5555", false},
                      CreationCase{"cli", "5555", false}, CreationCase{"CLI", nullptr, false},
                      CreationCase{"CLI", "", false}, CreationCase{"CLI", "5555", true}));

TEST_F(GroupClientTest, EachLineHasItsOwnPort) {
    for (int line : {0, 1, 7}) {
        LineChannel line_channel{};
        line_channel.line = line;
        GroupClient *client = start_client(line_channel);
        ASSERT_NE(client, nullptr);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(client->connection.socket, reinterpret_cast<sockaddr *>(&bound), &length);
        EXPECT_EQ(ntohs(bound.sin_port), client_port(line)) << "line " << line;
        EXPECT_NE(ntohs(bound.sin_port), server_port()) << "line " << line;
    }
    LineChannel beyond{};
    beyond.line = 8;
    EXPECT_EQ(cli_create(&beyond), nullptr);
}

TEST_F(ListeningClientTest, BroadcastsDiscoveryAtOnceAndEverySixSeconds) {
    client = start_client(channel);
    // receive() polls the socket without running the event loop, so this broadcast must have left
    // during cli_create itself, not from a timer.
    EXPECT_EQ(server->receive(), discovery("5555", 0));
    EXPECT_EQ(ntohs(server->last_source().sin_port), client_port(0));
    loop_advance(5999);
    EXPECT_TRUE(server->quiet());
    // Only the field changes and nothing is called, so the next broadcast shows state 1 only if
    // the timer reads the channel when it fires. The steps of 5999 and 1 ms pin the period to
    // exactly 6000 ms.
    channel.hook_state = 1;
    loop_advance(1);
    EXPECT_EQ(server->receive(), discovery("5555", 1));
    loop_advance(6000);
    EXPECT_EQ(server->receive(), discovery("5555", 1));
}

TEST_F(ListeningClientTest, AnswerGivesAKeepAliveAtOnceThenEveryThirtySeconds) {
    client = start_client(channel);
    server->receive();
    answer_discovery(client);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0));
    // This span would hold four Discovery periods (6, 12, 18 and 24 s), so silence also proves
    // that the answer stopped the broadcasts.
    loop_advance(29999);
    EXPECT_TRUE(server->quiet()) << "no more Discovery, no KeepAlive before 30 s";
    loop_advance(1);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0));
    loop_advance(30000);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0));
}

TEST_F(ListeningClientTest, HookChangeReportsAtOnceAndRestartsThePeriod) {
    client = start_client(channel);
    server->receive();
    answer_discovery(client);
    server->receive();
    loop_advance(20000);
    channel.hook_state = 1;
    // Setting hook_state sends nothing by itself; the report comes from this call. It falls 20 s
    // into the period, so the old timer would fire 10 s later. Silence for the next 29999 ms shows
    // that the period was counted afresh from here.
    keepAlive(client);
    EXPECT_EQ(server->receive(), keep_alive("5555", 1));
    loop_advance(29999);
    EXPECT_TRUE(server->quiet());
    loop_advance(1);
    EXPECT_EQ(server->receive(), keep_alive("5555", 1));
}

TEST_F(ListeningClientTest, OtherMessagesChangeNothing) {
    client = start_client(channel);
    server->receive();
    server->answer("KeepAlive KeepAlive ui/1.0\nnum: 1\nstate: 0\n\n");
    serve(client->connection.socket);
    // An empty string still goes out as a UDP datagram of length zero. It makes the client's
    // socket readable, so serve() returns without waiting for its limit.
    server->answer("");
    serve(client->connection.socket);
    EXPECT_EQ(group_state().svr_addr, nullptr);
    loop_advance(6000);
    EXPECT_EQ(server->receive(), discovery("5555", 0)) << "still looking for the server";
}

TEST_F(ListeningClientTest, ShortMessageLeavesTheNextDatagramAlone) {
    client = start_client(channel);
    server->receive();
    // The header announces 40 octets of body but only two follow. Both datagrams are queued before
    // the client reads, so a reader that looked for the other 38 would find them in the answer
    // behind.
    server->answer("KeepAlive KeepAlive ui/1.0\nContent-Length: 40\n\nab");
    server->answer(DISCOVERY_ANSWER);
    serve(client->connection.socket);
    EXPECT_EQ(group_malformed_count(), 1);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0)) << "the answer was read as an answer";
}

// 128 octets hold a KeepAlive with a number of 83 characters, a Discovery with one of 84.
TEST_F(ListeningClientTest, LongestNumbersThatFitAreSent) {
    // Around the number a KeepAlive has 44 octets and a Discovery 43, with a state of one digit.
    // With 83 characters that makes 127 and 126, and 127 is the longest text that is still sent.
    const std::string longest(83, '1');
    client = start_client(channel, longest.c_str());
    EXPECT_EQ(server->receive(), discovery(longest, 0));
    answer_discovery(client);
    EXPECT_EQ(server->receive(), keep_alive(longest, 0));
}

TEST_F(ListeningClientTest, MessageThatDoesNotFitIsNotSent) {
    // One character more splits the two messages: the Discovery has 43 + 84 = 127 octets and goes
    // out, the KeepAlive has 44 + 84 = 128 and is dropped with a log entry.
    const std::string number(84, '1');
    client = start_client(channel, number.c_str());
    EXPECT_EQ(server->receive(), discovery(number, 0));
    answer_discovery(client);
    settle();
    EXPECT_TRUE(server->quiet());
    EXPECT_TRUE(log.contains(4, "KeepAlive does not fit in 128 octets: not sent"));
    // With 85 characters the Discovery reaches 128 octets as well. The second client is still
    // created; only its broadcast is missing.
    ASSERT_EQ(setsyscfg("GSM_NUMBER", (number + "1").c_str()), 0);
    LineChannel second{};
    second.line = 1;
    ASSERT_NE(cli_create(&second), nullptr);
    settle();
    EXPECT_TRUE(server->quiet());
    EXPECT_TRUE(log.contains(4, "Discovery does not fit in 128 octets: not sent"));
}

struct ConfiguredServerCase {
    const char *label;
    std::string text;  // "PORT" stands for the listening server's port
    bool reports;      // a KeepAlive reaches the server at once
};

class ConfiguredServerTest : public ListeningClientTest,
                             public ::testing::WithParamInterface<ConfiguredServerCase> {};

TEST_P(ConfiguredServerTest, ReportsToTheNamedServerWithoutDiscovery) {
    std::string text = GetParam().text;
    // The cases are built when the tests are registered, before SetUp has chosen the ports, so the
    // real port can only be put in here.
    if (size_t at = text.find("PORT"); at != std::string::npos)
        text.replace(at, 4, std::to_string(server_port()));
    ASSERT_EQ(setsyscfg("GROUP_SVR", text.c_str()), 0);
    client = start_client(channel);
    // Silent cases must skip receive(), which would wait out its limit and record a failure; the
    // quiet() at the end covers them.
    if (GetParam().reports) {
        EXPECT_EQ(server->receive(), keep_alive("5555", 0));
    }
    channel.hook_state = 1;
    keepAlive(client);
    if (GetParam().reports) {
        EXPECT_EQ(server->receive(), keep_alive("5555", 1));
    }
    // Two KeepAlive periods, counted from the hook report, so two datagrams are queued by now. Ten
    // Discovery periods would also fit, which gives a wrongly started search time to show itself.
    loop_advance(60000);
    if (GetParam().reports) {
        EXPECT_EQ(server->receive(), keep_alive("5555", 1));
        EXPECT_EQ(server->receive(), keep_alive("5555", 1));
    }
    settle();
    EXPECT_TRUE(server->quiet()) << "no Discovery, nothing more";
}

// An address that does not parse (300 is above 255) leaves the client silent, with no fall back to
// Discovery. With port 9 the reports go elsewhere, so the listening server hears nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfiguredServerTest,
    ::testing::Values(ConfiguredServerCase{"WithoutPortTheServerPort", "127.0.0.1", true},
                      ConfiguredServerCase{"WithItsPort", "127.0.0.1:PORT", true},
                      ConfiguredServerCase{"OneLeadingSpace", " 127.0.0.1", true},
                      ConfiguredServerCase{"UnparsableIsSilent", "127.0.0.300", false},
                      ConfiguredServerCase{"OtherPortIsNotTheServer", "127.0.0.1:9", false}),
    [](const auto &c) { return std::string(c.param.label); });

TEST_F(ListeningClientTest, ConfiguredServerIsNotReplacedByADiscoveryAnswer) {
    ASSERT_EQ(setsyscfg("GROUP_SVR", ("127.0.0.1:" + std::to_string(server_port())).c_str()), 0);
    client = start_client(channel);
    server->receive();
    GroupPeer stranger;
    // The text is a proper answer and reaches the client's own port, so only the configured
    // address can keep the client from taking up this sender. The next KeepAlive shows where it
    // reports.
    stranger.send_to(client_port(0), DISCOVERY_ANSWER);
    serve(client->connection.socket);
    keepAlive(client);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0));
    EXPECT_TRUE(stranger.quiet());
}

TEST_F(ListeningClientTest, TheClientCreatedLastOwnsThePeriodicTimers) {
    LineChannel second{};
    second.line = 1;
    client = start_client(channel);
    GroupClient *other = start_client(second);
    // Each creation sends its own broadcast, and both carry the same number. Both are taken here
    // so that the next receive() can only return one sent by the timer.
    EXPECT_EQ(server->receive(), discovery("5555", 0));
    EXPECT_EQ(server->receive(), discovery("5555", 0));
    loop_advance(6000);
    EXPECT_EQ(server->receive(), discovery("5555", 0));
    EXPECT_EQ(ntohs(server->last_source().sin_port), client_port(1));
    settle();
    EXPECT_TRUE(server->quiet()) << "one Discovery per period";
    EXPECT_EQ(loop_timer_count(), 2);
    answer_discovery(other);
    EXPECT_EQ(server->receive(), keep_alive("5555", 0));
    channel.hook_state = 1;
    keepAlive(client);  // each line reports from its own socket to the common server
    EXPECT_EQ(server->receive(), keep_alive("5555", 1));
    EXPECT_EQ(ntohs(server->last_source().sin_port), client_port(0));
}

}  // namespace
