// The control pipe: its creation, and what each control line does.
#include "voip/control_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device/led.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "support/log_capture.h"
#include "voip_fixture.h"

namespace {

using Events = std::vector<RecordedEvent>;

// Plays the other program on the board. A test sets up its channels, opens the pipe with
// open_pipe() and then uses write_control(), which runs the loop itself; events, settings and the
// log show the result.
class ControlPipeTest : public VoipFixture {
  protected:
    // Writes `bytes` into the pipe as another program of the board does, and lets the loop
    // serve them.
    void write_control(const std::string &bytes) {
        // Opening a pipe for writing normally blocks until it has a reader. With O_NONBLOCK the
        // open fails at once instead, so a daemon that is not listening fails the test and does
        // not hang it.
        const int fd = open(root.path(CONTROL_PIPE_PATH).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // This closes the only writer the test has, so each call also leaves the pipe without one.
        close(fd);
        loop_advance(0);
    }

    void open_pipe() {
        // The file itself does not matter; writing it gives the temporary root an /etc folder.
        root.write_file("/etc/.keep", "");
        ASSERT_EQ(ipin_callback_init(), 0);
    }
};

TEST_F(ControlPipeTest, AbsentPipeIsCreatedForTheDaemonAlone) {
    open_pipe();
    struct stat info {};
    ASSERT_EQ(stat(root.path(CONTROL_PIPE_PATH).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ControlPipeTest, PathThatIsNoPipeIsRefusedWithOneLine) {
    // The file holds a valid command, so a daemon that accepted any path would find something to
    // obey.
    root.write_file(CONTROL_PIPE_PATH, "NETDOWN\n");
    LogCapture log;
    const int sockets = loop_sock_count();
    EXPECT_EQ(ipin_callback_init(), -1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(loop_sock_count(), sockets) << "nothing is watched";
}

TEST_F(ControlPipeTest, NetworkDownLogsOutEveryLineOfTheConfiguredCount) {
    FxoChannel *first = stand_in(0);
    FxoChannel *second = stand_in(1);
    FxoChannel *third = stand_in(2);
    first->login = second->login = third->login = 1;
    setsyscfg("TELPORT", "2");
    open_pipe();
    // The word after NETDOWN does not keep the line from being recognised.
    write_control("NETDOWN eth0\n");
    EXPECT_EQ(take_events(), (Events{{0, "UNPLUG", "(null)"}, {1, "UNPLUG", "(null)"}}));
    EXPECT_EQ(first->login, 0);
    EXPECT_EQ(second->login, 0);
    EXPECT_EQ(third->login, 1) << "line 2 is beyond TELPORT";
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "DOWN");
    EXPECT_STREQ(getsyscfg("STATUS_LINE1"), "DOWN");
    EXPECT_EQ(getsyscfg("STATUS_LINE2"), nullptr);
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
}

TEST_F(ControlPipeTest, UnplugIsNetworkDownAndPlugTellsEveryLine) {
    FxoChannel *first = stand_in(0);
    stand_in(1);
    // Four lines are configured but only two have a channel; the other two are passed over without
    // an event.
    setsyscfg("TELPORT", "4");
    setsyscfg("LED_BLINKING", "1");
    LedIndicator *led = create_led(0);
    first->led = &led->sm;
    // The LED starts slow so that the fast rate checked below must come from the control lines.
    led->blink_ms = LED_BLINK_SLOW_MS;
    open_pipe();
    // Both commands arrive in one write and are served in order: every line is told of the
    // unplugging before any line is told of the plugging.
    write_control("UNPLUG\nPLUG\n");
    EXPECT_EQ(take_events(), (Events{{0, "UNPLUG", "(null)"},
                                     {1, "UNPLUG", "(null)"},
                                     {0, "PLUG", "(null)"},
                                     {1, "PLUG", "(null)"}}));
    EXPECT_EQ(led->blink_ms, LED_BLINK_FAST_MS);
    EXPECT_STREQ(led->sm.state_name, LED_BLINKING_STATE_NAME);
    ata_state_machine_release(&led->sm);
    first->led = nullptr;
    delete led;
}

TEST_F(ControlPipeTest, AtLinesInAnyCaseAreQueuedWhole) {
    FxoChannel *channel = stand_in(0);
    with_gsm_module(channel);
    open_pipe();
    // The prefix is matched in either case, but the command is queued as written. "A" is too short
    // to be an AT line.
    write_control("at+cpas\nAT+CSQ\nA\n");
    EXPECT_EQ(queued_at_commands(), (std::vector<std::string>{"at+cpas", "AT+CSQ"}));
    EXPECT_EQ(queued_at_pauses(),
              (std::vector<int>{CONTROL_AT_INTERVAL_MS, CONTROL_AT_INTERVAL_MS}));
}

TEST_F(ControlPipeTest, AtLinesAreBoundedInTheQueue) {
    FxoChannel *channel = stand_in(0);
    with_gsm_module(channel);
    open_pipe();
    std::string flood;
    for (int i = 0; i < 20; ++i) flood += "AT+COPS=?\n";
    write_control(flood);
    // Of the 20 commands only the first AT_CONTROL_MAX stay queued; the rest are dropped, so a
    // writer cannot make the queue grow without limit.
    EXPECT_EQ(queued_at_commands(), std::vector<std::string>(AT_CONTROL_MAX, "AT+COPS=?"));
}

TEST_F(ControlPipeTest, DebugOnlyForTheExactLine) {
    FxoChannel *channel = stand_in(0);
    with_gsm_module(channel);
    open_pipe();
    // The blank at the end makes this another line: it is not stripped here as it is from the
    // agent's lines.
    write_control("GSM_DEBUG \n");
    EXPECT_EQ(gsm_globals().gsm_debug, 0);
    write_control("GSM_DEBUG\n");
    EXPECT_EQ(gsm_globals().gsm_debug, 1);
}

TEST_F(ControlPipeTest, StateLogsTheStatesOfLineZeroAndTheModule) {
    FxoChannel *channel = stand_in(0);
    with_gsm_module(channel);
    open_pipe();
    LogCapture log;
    write_control("STATE\n");
    EXPECT_EQ(log.count(4, "ata state=RECORDING STATE"), 1);
    EXPECT_EQ(log.count(4, "gsm state=GSM INIT STATE"), 1);
    // The entries of the valid command must go first, or the check below would find "state=" in
    // them.
    log.clear();
    write_control("STATE?\nNOTHING\n");
    EXPECT_FALSE(log.contains(4, "state="));
}

TEST_F(ControlPipeTest, JunkIsLoggedEscapedAndOncePerBurst) {
    stand_in(0);
    open_pipe();
    LogCapture log;
    std::string flood;
    for (int i = 0; i < 20; ++i) flood += "junk\r[1] forged\n";
    write_control(flood);
    write_control("PLUG\n");
    // The first junk line is logged with its carriage return made visible, and the 19 equal ones
    // are only counted. PLUG leaves that count open; "nothing" is a different refused line, so it
    // brings out the 19 and is then logged itself.
    EXPECT_EQ(log.count(4, "junk\\r[1] forged"), 1);
    EXPECT_EQ(log.count(4, "control line: the same refused 19 more times"), 0)
        << "a command is no refusal: the burst goes on";
    write_control("nothing\n");
    EXPECT_EQ(log.count(4, "control line: the same refused 19 more times"), 1);
    EXPECT_EQ(log.count(4, "nothing"), 1);
    EXPECT_EQ(log.count(4, "PLUG"), 1) << "commands are logged as they come";
}

TEST_F(ControlPipeTest, PipeNeverEndsWhenItsWritersGoAway) {
    stand_in(0);
    open_pipe();
    write_control("PLUG\n");
    // After the first writer closes, a reader of a pipe with no writer left would see end of file.
    // The second open must still find a reader and its line must be served.
    write_control("PLUG\n");
    EXPECT_EQ(take_events().size(), 2u) << "the second writer is heard like the first";
}

}  // namespace
