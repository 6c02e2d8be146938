// The GSM side of ata-sim's timeline: what crossed the simulated serial line, as events, with
// the daemon's end of the pseudo-terminal written by the test.
#include "sim/sim_gsm_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/event_loop.h"
#include "sim/sim_sms_pdu.h"
#include "sms/pdu_buffers.h"
#include "sms/pdu_encode.h"
#include "support/temp_root.h"

namespace {

// Plays the daemon on the slave end of SimModem's pseudo-terminal and checks what SimGsmWatch
// writes into the timeline. A command written to the port is handled in one turn of the loop and
// ends up as a single event with its answer as the detail. What the modem says unasked becomes
// events of its own, and after direct calls on the modem the tests call flush() before going on.
// events() turns the timeline into strings, so one comparison covers direction, text, detail and
// order.
class SimGsmWatchTest : public ::testing::Test {
  protected:
    SimGsmWatchTest() {
        watch.attach();
        // Non-blocking, so that the draining loop in daemon_writes ends once nothing is left to
        // read; O_NOCTTY keeps the terminal from becoming the test's controlling one.
        port = open(modem.slave_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~SimGsmWatchTest() override {
        if (port >= 0) close(port);
    }

    // The daemon writes `bytes`; the module answers at the next turn of the loop.
    void daemon_writes(const std::string &bytes) {
        ASSERT_EQ(write(port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The terminal hands the bytes to the other side a moment later.
        pollfd ready{modem.master_fd(), POLLIN, 0};
        // Waits in real time, at most five seconds, since turning the loop before the bytes have
        // arrived would leave the command unread.
        ASSERT_EQ(poll(&ready, 1, 5000), 1);
        loop_advance(1);
        // The answers are thrown away, as the checks read the timeline; left unread they would
        // pile up in the terminal.
        char drained[4096];
        while (read(port, drained, sizeof drained) > 0) {
        }
    }

    // Every event as "side flow text | detail".
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const TimelineEvent &e : timeline.events()) {
            const char *flow = e.flow == SimFlow::FROM_DAEMON ? "ata"
                               : e.flow == SimFlow::TO_DAEMON ? "gsm"
                                                              : "note";
            out.push_back(std::string(flow) + " " + e.text +
                          (e.detail.empty() ? "" : " | " + e.detail));
        }
        return out;
    }

    TempRoot root;
    SimModem modem{""};
    Timeline timeline{nullptr, false};
    // Built from modem and timeline, so it has to be declared after both, which also destroys it
    // before them.
    SimGsmWatch watch{modem, timeline};
    int port = -1;
};

TEST_F(SimGsmWatchTest, EachCommandIsOneEventWithItsAnswer) {
    daemon_writes("AT+CREG?\r\n");
    daemon_writes("AT+CSQ\r\nAT+CGMM\r\n");  // two commands in one read
    daemon_writes("ATX\r\n");
    EXPECT_EQ(events(), (std::vector<std::string>{"ata AT+CREG? | +CREG: 0,1 OK",
                                                  "ata AT+CSQ | +CSQ: 23,99 OK",
                                                  "ata AT+CGMM | SIMCOM_S100 OK", "ata ATX | OK"}));
}

TEST_F(SimGsmWatchTest, LinesOfTheModemsOwnAreEventsOfTheirOwn) {
    daemon_writes("AT+CSQ\r\n");
    // In the same millisecond as the answer: the transcript joins them into one entry.
    modem.incoming_call("+15550100");
    // No turn of the loop follows the calls on the modem here, so flush() brings its lines into
    // the timeline.
    watch.flush();
    modem.remote_hangs_up();
    watch.flush();
    EXPECT_EQ(events(),
              (std::vector<std::string>{"ata AT+CSQ | +CSQ: 23,99 OK", "gsm RING",
                                        "gsm +CLIP: \"+15550100\",145,,,,0", "gsm NO CARRIER"}));
}

TEST_F(SimGsmWatchTest, ASilentModuleLeavesCommandsUnanswered) {
    modem.set_silent(true);
    watch.flush();
    daemon_writes("AT+CREG?\r\n");
    modem.set_silent(false);
    daemon_writes("AT+CREG?\r\n");
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "note module falls silent", "ata AT+CREG? | (no answer)",
                            "note module speaks again", "ata AT+CREG? | +CREG: 0,1 OK"}));
}

std::string submit_hex(const char *number, const char *text) {
    // The encoder leaves its result in the shared pdu_buffers, so the octets are copied into a
    // string of the test's own.
    pdu_encode(reinterpret_cast<const uint8_t *>(text), 0, number, 3);
    std::string hex;
    for (int i = 0; i < pdu_buffers.pdulen; ++i) {
        char octet[3];
        std::snprintf(octet, sizeof octet, "%02X", pdu_buffers.pdupacket[i]);
        hex += octet;
    }
    return hex;
}

TEST_F(SimGsmWatchTest, AnSmsSentIsShownDecoded) {
    // The literal is split because a hex escape takes every hex digit after it: "\x9fe" would be
    // read as one escape and swallow the 'e'.
    const std::string pdu = submit_hex("+15550100",
                                       "Gr\xc3\xbc\xc3\x9f"
                                       "e, 1.0");
    // Two hex digits make an octet, and the length given to AT+CMGS leaves out the service centre
    // field, which is the one octet subtracted here.
    daemon_writes("AT+CMGS=" + std::to_string(pdu.size() / 2 - 1) + "\r\n");
    // Ctrl-Z (0x1a) ends the PDU after the '>' prompt, so the message is an event of its own with
    // the final answer as its detail.
    daemon_writes(pdu + "\x1a\r\n");
    const std::vector<std::string> seen = events();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind("ata AT+CMGS=", 0), 0u);
    EXPECT_EQ(seen[0].substr(seen[0].size() - 4), " | >");
    EXPECT_EQ(seen[1],
              "ata SMS to +15550100: Gr\xc3\xbc\xc3\x9f"
              "e, 1.0 | +CMGS: 1 OK");
}

TEST_F(SimGsmWatchTest, AnSmsReceivedIsShownDecoded) {
    modem.deliver_sms(sim_deliver_pdu("+15550100", "INFO"));
    modem.deliver_sms(sim_deliver_pdu("123", "\xc3\xa9t\xc3\xa9"));
    watch.flush();
    EXPECT_EQ(events(), (std::vector<std::string>{"gsm SMS from +15550100: INFO",
                                                  "gsm SMS from 123: \xc3\xa9t\xc3\xa9"}));
}

TEST(SimSmsPdu, SubmitsThatCannotBeReadAreRefused) {
    SimSubmit submit;
    // Most of these stop too early: "0011000B91" announces a number of 0x0B = 11 digits and ends
    // right after the type octet 91. The one with "zz" is long enough for a start but is not
    // hexadecimal.
    for (const char *bad : {"", "0", "00", "0011", "001100", "0011000B91", "zz11000891",
                            "0011000891515510000008FFFF", "001100089151551000000000AA05C8"}) {
        EXPECT_FALSE(sim_read_submit(bad, submit)) << bad;
    }
    // For the timeline a PDU that cannot be read is still shown, as its raw hex digits.
    EXPECT_EQ(gsm_submit_text("0011"), "SMS PDU 0011");
}

}  // namespace
