// The VoIP agent's messages and the control pipe's lines, end to end through the daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel/call_states.h"
#include "channel/voip_to_gsm_states.h"
#include "daemon_scenario.h"
#include "device/led.h"
#include "gsm/gsm_globals.h"
#include "platform/config_store.h"
#include "platform/spawn.h"
#include "voip/voip_state.h"

namespace {

// The moments at which LED 1 (line 0's) was set.
std::vector<uint64_t> lights;

// These tests send the daemon agent messages or control lines, move virtual time on so that they
// are handled, and then read the module's commands, the stored settings and the channel's fields.
// The fixtures differ in what is already up: a started daemon with its module, nothing yet so that
// a test can store settings before start, or two lines logged in. The light watcher appends to one
// shared list, which blink_times clears before each measurement.
void watch_light(void *, int led_id, int) {
    if (led_id == 1) lights.push_back(loop_now_ms());
}

class AgentScenario : public DaemonScenario {
  protected:
    void SetUp() override {
        start();
        bring_up_module();
    }
};

TEST_F(AgentScenario, RingingAndCallerNumberInOneDatagramReachTheIdleLine) {
    // Two messages in one datagram, parted by the newline. Of "0123,Bob" the part before the comma
    // is kept as the caller's number.
    sim->agent.send_datagram(0, "rg\nci(0123,Bob)\n");
    advance(1);
    EXPECT_STREQ(channel()->voip_caller_id, "0123");
    EXPECT_STREQ(state(), PREPARE_OUTGOING_CALL_STATE_NAME) << "the offer asks the module first";
    EXPECT_EQ(agent_got(), Texts{});
    sim->agent.send(0, "ci");
    advance(1);
    EXPECT_STREQ(channel()->voip_caller_id, "") << "a bare ci leaves no number";
}

class RegistrationScenario : public DaemonScenario {
  protected:
    // The moments, from now, at which line 0's LED is set during the next `ms`.
    std::vector<uint64_t> blink_times(uint64_t ms) {
        // The list outlives a measurement, so moments of an earlier one must go before the watcher
        // is set.
        lights.clear();
        led_set_light_watcher(watch_light, nullptr);
        const uint64_t from = now();
        advance(ms);
        // Without this the watcher would go on recording while the test does other things.
        led_set_light_watcher(nullptr, nullptr);
        std::vector<uint64_t> times;
        for (const uint64_t moment : lights) times.push_back(moment - from);
        return times;
    }
};

// The gaps between consecutive moments.
std::vector<uint64_t> gaps(const std::vector<uint64_t> &times) {
    std::vector<uint64_t> out;
    // Starts at 1 because each gap needs the moment before it: three moments give two gaps, and
    // one or none gives an empty list.
    for (size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
    return out;
}

TEST_F(RegistrationScenario, RegistrationSlowsTheBlinkingAndItsLossSpeedsItUp) {
    // The settings come before start(2), so that the daemon finds two lines and their LED numbers
    // when it makes the channels.
    setsyscfg("TELPORT", "2");
    setsyscfg("LED_BLINKING", "1");
    setsyscfg("O_L1_LED", "1");
    setsyscfg("O_L2_LED", "2");
    start(2);
    sim->agent.registered(0);
    advance(1);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGIN");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "1000");
    EXPECT_EQ(channel(0)->login, 1);
    // The cast reaches the indicator's own blink_ms through the pointer the channel holds.
    auto *led = reinterpret_cast<LedIndicator *>(channel(0)->led);
    EXPECT_EQ(led->blink_ms, LED_BLINK_SLOW_MS);
    // Three settings of the LED fall within 3500 ms, which makes two gaps of 1000. Gaps are
    // compared and not moments, so the phase in which the measurement starts is not part of the
    // expected values.
    EXPECT_EQ(gaps(blink_times(3500)), (std::vector<uint64_t>{1000, 1000}));

    sim->agent.registration_lost(0);
    advance(1);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
    EXPECT_EQ(channel(0)->login, 0);
    EXPECT_EQ(led->blink_ms, LED_BLINK_FAST_MS);
    EXPECT_EQ(gaps(blink_times(350)), (std::vector<uint64_t>{100, 100}));
    EXPECT_EQ(channel(1)->login, 0) << "the other line is not concerned";
}

// A key of the agent reaches the module only during a call (the call tests relay them); on an
// idle line, after the call ended, it has no call to go to.
TEST_F(AgentScenario, KeyWithNoCallOnTheLineGoesNowhere) {
    sim->agent.key(0, '5');
    // Long enough for a key that was relayed by mistake to show up at the module.
    advance(2000);
    EXPECT_EQ(module_got(), Texts{});
}

TEST_F(AgentScenario, NumberToDialOnGsmGoesThroughTheLinesPstnPlan) {
    // The plan takes a leading 0 off and puts 0049 before the rest: 030123456 becomes 30123456 and
    // then 004930123456.
    setsyscfg("L1_P_DIGIT_MAP", "0x.:-0+0049|");
    sim->agent.dial_on_gsm(0, "030123456");
    advance(1);
    ASSERT_NE(channel()->pending_dial, nullptr);
    EXPECT_STREQ(channel()->pending_dial, "004930123456");
}

TEST_F(AgentScenario, SmsMessageOfTheAgentLeavesAsSmsWhenRelayed) {
    setsyscfg("SMS_MODE", "RELAY");
    sim->agent.send_datagram(0, "MSG to sms 5551234\r\nHello there\n");
    // The commands to the module are paced, and sending the text takes several exchanges with it,
    // hence the long advance.
    advance(10000);
    const Texts commands = module_got();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].rfind("AT+CMGS=", 0), 0u) << commands[0];
    EXPECT_EQ(sim->modem.sms_pdus().size(), 1u);
}

TEST_F(AgentScenario, SmsMessageIsDroppedWhenNotRelayed) {
    // No SMS_MODE is stored here, so this is also the behaviour without the setting.
    sim->agent.send_datagram(0, "MSG to sms 5551234\nHello there\n");
    advance(10000);
    EXPECT_EQ(module_got(), Texts{});
}

// A stand-in of the agent process: a sleeping program named "mg".
pid_t start_agent_process() {
    // The first argument is the name the process shows, while the program run is /bin/sleep; 60 is
    // how many seconds it sleeps.
    const char *const argv[] = {"mg", "60", nullptr};
    const pid_t pid = spawn_program("/bin/sleep", argv);
    // Until the child has become the new program, its command line is still that of the test.
    // Returning earlier could let the daemon look for "mg" before it exists. The wait ends after
    // 1000 tries of 2 ms, about 2 s, and the process id is returned even then.
    for (int tries = 0; tries < 1000 && pid > 0; ++tries) {
        std::FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
        char first[8] = {};
        if (file != nullptr) {
            const size_t got = std::fread(first, 1, sizeof first - 1, file);
            std::fclose(file);
            // The arguments in cmdline are parted by zero octets, so the string ends after "mg"
            // although more was read.
            if (got >= 2 && std::string(first) == "mg") break;
        }
        usleep(2000);
    }
    return pid;
}

TEST_F(AgentScenario, FailedSendMarksTheLineLoggedOutAndEndsTheAgent) {
    sim->agent.registered(0);
    advance(1);
    ASSERT_EQ(channel()->login, 1);
    const pid_t agent_process = start_agent_process();
    ASSERT_GT(agent_process, 0);
    // With the agent's socket gone, the next message to it cannot be delivered. The hang-up below
    // makes the channel send one.
    sim->agent.unbind(0);
    sim->modem.remote_hangs_up();  // the channel hangs up towards the vanished agent
    advance(1000);
    int status = 0;
    // Waits in real time. If the daemon never signals the process, the sleep runs out by itself
    // and the check for SIGTERM fails instead of the test hanging.
    ASSERT_EQ(waitpid(agent_process, &status, 0), agent_process);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(channel()->login, 0);
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
}

TEST_F(AgentScenario, DatagramFromAStrangersSocketChangesNothing) {
    // Three messages that would touch the login, the number to dial and the keys, in one datagram:
    // the count of strangers' datagrams below is 1, not 3.
    sim->agent.send_as_stranger(0, "SVRD\nPDIAL 5551234\nDTMF 5\n");
    advance(2000);
    EXPECT_EQ(channel()->login, 0);
    EXPECT_EQ(channel()->pending_dial, nullptr);
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), nullptr);
    EXPECT_EQ(module_got(), Texts{});
    EXPECT_EQ(voip_stranger_datagrams(), 1u);
}

class ControlScenario : public DaemonScenario {
  protected:
    // Both lines are logged in before each test, so that a logout, or its absence, can be seen on
    // either.
    void SetUp() override {
        setsyscfg("TELPORT", "2");
        start(2);
        bring_up_module();
        for (int line = 0; line < 2; ++line) {
            sim->agent.registered(line);
        }
        advance(1);
    }

    void control(const std::string &line) {
        ASSERT_TRUE(sim->control(line));
        advance(1);
    }
};

TEST_F(ControlScenario, NetworkDownOrUnpluggedLogsOutEveryLine) {
    // The second line has a word after the command, which is accepted here, unlike for GSM_DEBUG.
    for (const char *line : {"NETDOWN", "UNPLUG now"}) {
        control(line);
        EXPECT_EQ(channel(0)->login, 0) << line;
        EXPECT_EQ(channel(1)->login, 0) << line;
        EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "DOWN");
        EXPECT_STREQ(getsyscfg("STATUS_LINE1"), "DOWN");
        EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
        // Logs both lines in again. Otherwise the second round would find them logged out already
        // and prove nothing.
        for (int n = 0; n < 2; ++n) sim->agent.registered(n);
        advance(1);
    }
}

TEST_F(ControlScenario, PlugKeepsTheLinesAndSetsTheWatchdogValue) {
    control("PLUG");
    EXPECT_EQ(channel(0)->login, 1);
    // Registration had stored 1000, so the 100 comes from PLUG.
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
}

TEST_F(ControlScenario, AtLinesGoToTheModuleWhole) {
    // Lower case is passed on unchanged, and so are the quotes and the comma of the next line.
    control("at+cgmr");
    control("AT+CLCK=\"SC\",2");
    advance(6000);
    EXPECT_EQ(module_got(), (Texts{"at+cgmr", "AT+CLCK=\"SC\",2"}));
}

TEST_F(ControlScenario, DebugAndStateOnlyForTheirExactLines) {
    // The blank at the end makes it another line, so debugging stays off.
    control("GSM_DEBUG ");
    EXPECT_EQ(gsm_globals().gsm_debug, 0);
    control("GSM_DEBUG");
    EXPECT_EQ(gsm_globals().gsm_debug, 1);
    control("STATE");
    EXPECT_TRUE(log.contains(4, "ata state=FXO IDLE STATE"));
    EXPECT_TRUE(log.contains(4, "gsm state=GSM IDLE STATE"));
}

}  // namespace
