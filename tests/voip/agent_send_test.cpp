// Sending to the agent, what a failed send does, and the registration reports.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "channel/fxo_record.h"
#include "core/coordinator.h"
#include "device/led.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_agent.h"
#include "support/log_capture.h"
#include "voip/agent_link.h"
#include "voip/ipp_callback.h"
#include "voip_fixture.h"
#include "voip_processes.h"

namespace {

using Events = std::vector<RecordedEvent>;
using Texts = std::vector<std::string>;

// Passes the text with its length and hands back the result of unix_write() unchanged: the bytes
// sent including the line feed, or -1.
int send_text(FxoChannel *channel, const std::string &text) {
    return unix_write(channel, text.data(), static_cast<int>(text.size()));
}

// The agent is the receiver here: messages() and texts(0) show what reached it, while the channel
// record and the configuration store show what a send or a registration changed in the daemon.
class AgentSendTest : public VoipFixture {
  protected:
    AgentSendTest() : agent(1), channel(stand_in(0)) {}

    SimAgent agent;
    FxoChannel *channel;
};

TEST_F(AgentSendTest, MessageIsItsTextAndALineFeed) {
    // The count includes the added line feed: 2 + 1 = 3 here and 9 + 1 = 10 below.
    EXPECT_EQ(send_text(channel, "hd"), 3);
    EXPECT_EQ(send_text(channel, "RPID 0123"), 10);
    ASSERT_EQ(agent.messages().size(), 2u);
    EXPECT_EQ(agent.messages()[0].text, "hd");
    EXPECT_TRUE(agent.messages()[0].line_feed);
    EXPECT_EQ(agent.texts(0), (Texts{"hd", "RPID 0123"}));
}

TEST_F(AgentSendTest, EachMessageLeavesOneTraceLineNamingTheSourceFileByItsBaseName) {
    channel->login = 1;
    // The trace goes to standard output, not to the log, so LogCapture would not see it.
    testing::internal::CaptureStdout();
    send_text(channel, "hd");
    const std::string trace = testing::internal::GetCapturedStdout();
    const std::string head = "unix_write(): agent_send.cpp: ";
    const std::string tail = ": channel id=0 login=1 text=hd\n";
    // A shorter trace has to stop the test here: trace.size() - tail.size() is unsigned and would
    // wrap round to a huge position, for which substr throws.
    ASSERT_GT(trace.size(), head.size() + tail.size()) << trace;
    EXPECT_EQ(trace.substr(0, head.size()), head) << trace;
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail) << trace;
    EXPECT_EQ(trace.find('\n'), trace.size() - 1) << "one line";
}

TEST_F(AgentSendTest, HookMessagesKeepTheOffHookFlag) {
    // The flag follows from the send itself; the loop does not run between these steps, so no
    // answer of the agent takes part.
    send_text(channel, "hd");
    EXPECT_EQ(channel->voip_offhook, 1);
    send_text(channel, "hdx");
    EXPECT_EQ(channel->voip_offhook, 1) << "only the exact text counts";
    send_text(channel, "hu");
    EXPECT_EQ(channel->voip_offhook, 0);
}

TEST_F(AgentSendTest, TextLongerThanTheAgentsBufferIsRefusedWhole) {
    LogCapture log;
    // The longest text still goes out, and its line feed comes on top of the limit. One character
    // more is refused before anything is sent, so the agent holds one text and no cut-off second
    // one.
    EXPECT_EQ(send_text(channel, std::string(AGENT_TEXT_MAX, '1')),
              static_cast<int>(AGENT_TEXT_MAX) + 1);
    EXPECT_EQ(send_text(channel, std::string(AGENT_TEXT_MAX + 1, '2')), -1);
    EXPECT_TRUE(log.contains(2, "FAILED"));
    ASSERT_EQ(agent.texts(0).size(), 1u);
    EXPECT_EQ(agent.texts(0)[0], std::string(AGENT_TEXT_MAX, '1'));
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), nullptr) << "a refused text is no failed send";
}

TEST_F(AgentSendTest, AgentSocketsAreTheDaemonsOwn) {
    struct stat info {};
    ASSERT_EQ(stat(root.path("/tmp/.ippui0").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // On Linux, sending to a socket in the file system needs write permission on it, so mode 0600
    // keeps out other ordinary users.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Each line has two paths: the daemon's own socket, .ippui0 here, and the agent's,
    // .ippui_cli0, which the link sends to.
    EXPECT_STREQ(channel->link->peer.sun_path, root.path("/tmp/.ippui_cli0").c_str());
}

// An agent running as a user of its own could not send to a 0600 socket of root's: its keys,
// answers and hang-ups never reached the daemon.
TEST_F(AgentSendTest, AgentOfItsOwnUserIsGivenTheSocketsItSendsTo) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    // Only the numeric user changes the owner. An empty setting and a name that no user has both
    // leave the socket with root, and the init succeeds in all three cases.
    for (const char *user : {"", "65534", "no-such-user"}) {
        SCOPED_TRACE(user);
        setsyscfg("AGENT_USER", user);
        auto *record = new IppCallback{};  // the release deletes it
        // Descriptor 0 is a valid one, so the record must say -1 while it has no socket.
        record->sock = -1;
        ASSERT_GE(ipp_callback_init(record, "/tmp/.ippui7"), 0);
        struct stat info {};
        ASSERT_EQ(stat(root.path("/tmp/.ippui7").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, std::strcmp(user, "65534") == 0 ? 65534u : 0u);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "nobody else may send to it";
        callback_release(record);
    }
}

TEST_F(AgentSendTest, SendToAVanishedAgentMarksTheLineLoggedOut) {
    LogCapture log;
    agent.unbind(0);
    // The line is not logged in, so this covers only the status and the timer; the failed send of
    // a logged-in line, which also ends the agent process, has its own test below.
    channel->login = 0;
    EXPECT_EQ(send_text(channel, "hu"), -1);
    EXPECT_TRUE(log.contains(4, "sock "));
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
    EXPECT_EQ(take_events(), Events{}) << "a failed send ends no call by itself";
}

TEST_F(AgentSendTest, FullAgentQueueCostsTheMessageOnlyNotTheAgent) {
    LogCapture log;
    channel->login = 1;
    // The agent reads nothing: its queue fills and later sends fail with EAGAIN.
    int refused = 0;
    // The bound of 2000 ends the loop even if no send is ever refused, and the loop stops at the
    // first refusal.
    for (int i = 0; i < 2000 && refused == 0; ++i)
        if (send_text(channel, "x") < 0) ++refused;
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(log.contains(4, "message dropped"));
    EXPECT_EQ(channel->login, 1);
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), nullptr);
}

TEST_F(AgentSendTest, RegistrationGainedAndLost) {
    ASSERT_TRUE(agent.registered(0));
    loop_advance(0);
    EXPECT_EQ(channel->login, 1);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGIN");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "1000");
    ASSERT_TRUE(agent.registration_lost(0));
    loop_advance(0);
    EXPECT_EQ(channel->login, 0);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
    // The loss is reported without an argument and recorded as "(null)", whereas an "idle" line
    // from the agent gives the same event with an empty string.
    EXPECT_EQ(take_events(), (Events{{0, "IPPINFO_IDLE", "(null)"}}))
        << "a lost registration ends any call in progress";
}

// A channel with an LED in the blinking style `mode`.
LedIndicator *attach_led(FxoChannel *channel, int mode) {
    // The settings are written before create_led() so that they are in force when the LED is made.
    // The caller owns the result: it must release the state machine, clear channel->led and delete
    // the LED.
    setsyscfg("TELPORT", "4");
    setsyscfg("LED_BLINKING", mode == 2 ? "2" : "1");
    LedIndicator *led = create_led(channel->line);
    channel->led = &led->sm;
    return led;
}

TEST_F(AgentSendTest, RegistrationSlowsTheBlinkingOrStopsItInStyleTwo) {
    LedIndicator *led = attach_led(channel, 1);
    agent.registered(0);
    loop_advance(0);
    EXPECT_EQ(led->blink_ms, LED_BLINK_SLOW_MS);
    EXPECT_STREQ(led->sm.state_name, LED_BLINKING_STATE_NAME);
    agent.registration_lost(0);
    loop_advance(0);
    EXPECT_EQ(led->blink_ms, LED_BLINK_FAST_MS);
    EXPECT_STREQ(led->sm.state_name, LED_BLINKING_STATE_NAME);

    // The style is changed on the live LED, which is blinking fast at this point, so the next
    // registration must stop it and the next loss must start it again.
    led->blink_mode = 2;
    agent.registered(0);
    loop_advance(0);
    EXPECT_STREQ(led->sm.state_name, LED_NO_BLINKING_STATE_NAME);
    agent.registration_lost(0);
    loop_advance(0);
    EXPECT_STREQ(led->sm.state_name, LED_BLINKING_STATE_NAME);
    EXPECT_EQ(led->blink_ms, LED_BLINK_FAST_MS);
    // The state machine is part of the LED and channel->led points at it, so it is released and
    // the pointer cleared before the memory goes.
    ata_state_machine_release(&led->sm);
    channel->led = nullptr;
    delete led;
}

TEST_F(AgentSendTest, FailedSendOfALoggedInLineEndsTheAgentProcess) {
    // A stand-in of the agent process: its program name is "mg".
    Sleeper stand_in_agent("mg");
    ASSERT_GT(stand_in_agent.pid(), 0);
    // Being logged in is what makes the failed send end the process; the send to the vanished
    // agent above starts with login at 0.
    channel->login = 1;
    agent.unbind(0);
    EXPECT_EQ(send_text(channel, "hu"), -1);
    EXPECT_EQ(stand_in_agent.wait_for_end(), SIGTERM);
    EXPECT_EQ(channel->login, 0);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
}

// A local user once bound the agent's path while the agent was down and was sent the line's
// calls ("hd", the caller's number, the VoIP number, "hu").
TEST_F(AgentSendTest, SocketOfAnotherUserAtTheAgentsPathIsNeitherToldNorHeard) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the agent's socket to another user needs root";
    const std::string path = root.path("/tmp/.ippui_cli0");
    // The socket stays the one the simulated agent has bound and works as before; only its owner
    // differs, so the refusals below can come from nothing else.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    LogCapture log;
    for (const char *text : {"hd", "RPID +15550100", "1000", "hu"})
        EXPECT_EQ(send_text(channel, text), -1) << text;
    // "hd" was among the refused texts, and a text that was not sent must not change the hook
    // flag.
    EXPECT_EQ(channel->voip_offhook, 0);
    ASSERT_TRUE(agent.registered(0));
    loop_advance(0);
    agent.poll();
    EXPECT_TRUE(agent.messages().empty());
    EXPECT_EQ(channel->login, 0) << "not heard either";
    // Four refused sends and one refused datagram share this single log line.
    EXPECT_EQ(log.count(2, "FAILED: channel 0: " + path +
                               " belongs to user 65534, not to the agent: refused"),
              1)
        << "one line for the whole burst";

    // The agent's own user, named by the setting, is believed.
    for (const char *user : {"65534", "no-such-user"}) {
        SCOPED_TRACE(user);
        setsyscfg("AGENT_USER", user);
        const bool believed = std::strcmp(user, "65534") == 0;
        // Each round starts logged out, so a login of 1 can only come from the datagram of that
        // round. The unknown name has to leave the socket's owner as untrusted as no setting did.
        channel->login = 0;
        EXPECT_EQ(send_text(channel, "hd"), believed ? 3 : -1);
        ASSERT_TRUE(agent.registered(0));
        loop_advance(0);
        EXPECT_EQ(channel->login, believed ? 1 : 0);
    }
    EXPECT_TRUE(log.contains(2, "FAILED: AGENT_USER \"no-such-user\" is no user"));
}

}  // namespace
