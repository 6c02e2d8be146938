// The simulated module's habits of a real one: "RING" repeated while a call is offered, held
// for the next command so that it lands between the echo and the answer, and the answers to
// commands that need a call ("ATA", "AT+VTS") when none is there.  The test writes the
// daemon's end of the pseudo-terminal itself, on virtual time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/event_loop.h"
#include "sim/sim_modem.h"
#include "support/fresh_process_state.h"

namespace {

class SimModemHabits : public FreshStateTest {
  protected:
    SimModemHabits() {
        modem.attach_to_loop();
        port = open(modem.slave_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~SimModemHabits() override {
        if (port >= 0) close(port);
    }

    // Virtual time passes; what the module sent meanwhile, as one text.
    std::string after(uint64_t ms) {
        loop_advance(ms);
        return read_port();
    }
    // The daemon writes `command` and CR; the module's answer.
    std::string daemon_writes(const std::string &command) {
        const std::string bytes = command + "\r";
        EXPECT_EQ(write(port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd ready{modem.master_fd(), POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 5000), 1);
        loop_advance(0);
        return read_port();
    }
    std::string read_port() {
        std::string out;
        pollfd ready{port, POLLIN, 0};
        char bytes[4096];
        while (poll(&ready, 1, 20) == 1) {
            const ssize_t got = read(port, bytes, sizeof bytes);
            if (got <= 0) break;
            out.append(bytes, static_cast<size_t>(got));
        }
        return out;
    }

    SimModem modem{""};
    int port = -1;
};

const std::string RINGING = "\r\nRING\r\n\r\n+CLIP: \"+15550100\",145,,,,0\r\n";

TEST_F(SimModemHabits, RingRepeatsEveryThreeSecondsUntilTheCallIsAnswered) {
    modem.incoming_call("+15550100");
    EXPECT_EQ(read_port(), RINGING);
    EXPECT_EQ(after(3499), "");  // due at 3 s, held for a command until 3.5 s
    EXPECT_EQ(after(1), RINGING);
    EXPECT_EQ(after(2999), "");
    EXPECT_EQ(after(1), RINGING);  // the cadence runs from the first ring
    EXPECT_EQ(daemon_writes("ATA"), "ATA\r\r\nOK\r\n");
    EXPECT_EQ(after(10000), "");
}

TEST_F(SimModemHabits, RingThatFallsDueGoesBetweenTheNextEchoAndItsAnswer) {
    modem.incoming_call("+15550100");
    read_port();
    EXPECT_EQ(after(3200), "");
    EXPECT_EQ(daemon_writes("AT+CPAS"), "AT+CPAS\r" + RINGING + "\r\n+CPAS: 3\r\n\r\nOK\r\n");
    EXPECT_EQ(after(300), "");  // taken by the command: not sent again
    EXPECT_EQ(after(2999), "");
    EXPECT_EQ(after(1), RINGING);  // the next one at 6 s plus its hold
}

TEST_F(SimModemHabits, SingleRingOrRingsAtOnceWhenTheScenarioSaysSo) {
    modem.ring_interval_ms = 0;
    modem.incoming_call("+15550100");
    EXPECT_EQ(read_port(), RINGING);
    EXPECT_EQ(after(20000), "");

    modem.ring_interval_ms = 2000;
    modem.unsolicited_hold_ms = 0;
    modem.incoming_call("+15550100");
    read_port();
    EXPECT_EQ(after(2000), RINGING);
    modem.caller_gives_up();
    EXPECT_EQ(after(10000), "");
    EXPECT_EQ(daemon_writes("AT+CPAS"), "AT+CPAS\r\r\n+CPAS: 0\r\n\r\nOK\r\n");
}

TEST_F(SimModemHabits, CommandsThatNeedACallFailWithoutOne) {
    EXPECT_EQ(daemon_writes("ATA"), "ATA\r\r\nNO CARRIER\r\n");
    EXPECT_EQ(daemon_writes("AT+VTS=5"), "AT+VTS=5\r\r\n+CME ERROR: 3\r\n");
    modem.incoming_call("+15550100");
    read_port();
    EXPECT_EQ(daemon_writes("AT+VTS=5"), "AT+VTS=5\r\r\n+CME ERROR: 3\r\n");  // not up yet
    EXPECT_EQ(daemon_writes("ATA"), "ATA\r\r\nOK\r\n");
    EXPECT_EQ(daemon_writes("AT+VTS=5"), "AT+VTS=5\r\r\nOK\r\n");
    EXPECT_EQ(daemon_writes("ATA"), "ATA\r\r\nNO CARRIER\r\n");  // answered already
}

TEST_F(SimModemHabits, InterjectedLinesComeBetweenTheEchoAndTheAnswer) {
    modem.interject({"+CMTI: \"SM\",1"});
    EXPECT_EQ(daemon_writes("AT+CSQ"),
              "AT+CSQ\r\r\n+CMTI: \"SM\",1\r\n\r\n+CSQ: 23,99\r\n\r\nOK\r\n");
    EXPECT_EQ(daemon_writes("AT+CSQ"), "AT+CSQ\r\r\n+CSQ: 23,99\r\n\r\nOK\r\n");
}

}  // namespace

// A slow module: echo and answer come the set delay late, in order; set back to 0, what was
// delayed still keeps its time and the next command is answered at once.
TEST_F(SimModemHabits, SlowModuleAnswersLateInOrder) {
    modem.set_answer_delay(2000);
    EXPECT_EQ(daemon_writes("AT"), "");  // taken now, answered later
    EXPECT_EQ(daemon_writes("AT+CPAS"), "");
    EXPECT_EQ(after(1999), "");
    EXPECT_EQ(after(1), "AT\r\r\nOK\r\nAT+CPAS\r\r\n+CPAS: 0\r\n\r\nOK\r\n");
    modem.set_answer_delay(0);
    EXPECT_EQ(daemon_writes("AT"), "AT\r\r\nOK\r\n");
}

// The final results of SMS sends as queued: an empty one gives no answer to the PDU.
TEST_F(SimModemHabits, SmsSendResultsAsQueuedAndNoneForAnEmptyOne) {
    modem.queue_sms_results({"+CMS ERROR: 38", ""});
    EXPECT_EQ(daemon_writes("AT+CMGS=5"), "AT+CMGS=5\r\r\n> ");
    EXPECT_EQ(daemon_writes("0011\x1a"), "0011\r\n+CMS ERROR: 38\r\n");
    EXPECT_EQ(daemon_writes("AT+CMGS=5"), "AT+CMGS=5\r\r\n> ");
    EXPECT_EQ(daemon_writes("0011\x1a"), "0011");
    EXPECT_EQ(after(60000), "");
    ASSERT_EQ(modem.sms_pdus().size(), 2u);
}
