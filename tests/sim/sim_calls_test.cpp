// The calls of ata-sim's summary, followed from the timeline: a call is connected only when
// both sides came up before its end.
#include "sim/sim_calls.h"

#include <gtest/gtest.h>

#include "platform/event_loop.h"

namespace {

// Feeds hand-written timeline entries to the call tracker under a virtual clock. ata() adds what
// the daemon sends and board() what it receives; the default line of -1 is used for the GSM
// entries, which belong to no VoIP line.
class SimCallsTest : public ::testing::Test {
  protected:
    SimCallsTest() { loop_use_virtual_clock(); }

    // Takes an absolute time and advances by the difference, so times must not go backwards: the
    // unsigned subtraction would wrap.
    void at(uint64_t ms) { loop_advance(ms - loop_now_ms()); }
    void ata(SimSide side, const char *text, int line = -1) {
        timeline.add(side, SimFlow::FROM_DAEMON, line, text);
    }
    void board(SimSide side, const char *text, int line = -1) {
        timeline.add(side, SimFlow::TO_DAEMON, line, text);
    }

    Timeline timeline{nullptr, false};
    // Declared after `timeline`, because members are built in that order and this one takes a
    // reference to it.
    SimCalls calls{timeline};
};

TEST_F(SimCallsTest, AForwardedGsmCallConnectsWhenBothSidesAnswer) {
    calls.gsm_rings("+15550100");
    at(1000);
    ata(SimSide::VOIP, "hd", 0);
    ata(SimSide::VOIP, "RPID +15550100", 0);
    ata(SimSide::VOIP, "1000", 0);
    at(2000);
    board(SimSide::VOIP, "CONNECTED", 0);
    at(2500);
    // The VoIP side came up at 2000 and this brings up the GSM side at 2500, hence "after 2.5 s";
    // the end at 5500 makes the call 3.0 s long.
    ata(SimSide::GSM, "ATA");
    at(5500);
    board(SimSide::VOIP, "idle", 0);
    ata(SimSide::VOIP, "hu", 0);
    EXPECT_EQ(calls.summary(9000),
              (std::vector<std::string>{
                  "calls: 1 of 1 connected",
                  "  1  line 0  GSM +15550100 -> VoIP 1000: connected after 2.5 s, 3.0 s long",
                  "SMS: 0 received, 0 sent"}));
}

TEST_F(SimCallsTest, ACallThatEndsBeforeBothSidesAnswerIsNotConnected) {
    calls.gsm_rings("555");
    ata(SimSide::VOIP, "hd", 0);
    ata(SimSide::VOIP, "1000", 0);
    at(3000);
    // Ends the call 3000 ms after the ring, which is the 3.0 s in the summary.
    board(SimSide::GSM, "NO CARRIER");
    board(SimSide::VOIP, "CONNECTED", 0);  // too late: the call is over
    ata(SimSide::GSM, "ATA");
    ASSERT_EQ(calls.calls().size(), 1u);
    EXPECT_FALSE(calls.calls()[0].connected());
    EXPECT_EQ(calls.summary(4000)[1], "  1  line 0  GSM 555 -> VoIP 1000: not connected (3.0 s)");
}

// A caller whom the gateway answers itself and who dials a star command is with the gateway
// on its line: connected once answered, with the keys it pressed; one who then dials a
// VoIP number that never answers is not.
TEST_F(SimCallsTest, AGsmCallAnsweredByTheGatewayItselfIsConnectedToIt) {
    calls.gsm_rings("+15550100");
    at(2000);
    ata(SimSide::VOIP, "hd", 0);
    at(3000);
    ata(SimSide::GSM, "ATA");
    at(4000);
    for (const char *key : {"key *", "key 0", "key 1"}) board(SimSide::DSP, key, 0);
    ata(SimSide::VOIP, "RPID +15550100", 0);
    at(12000);
    board(SimSide::GSM, "NO CARRIER");
    ata(SimSide::VOIP, "hu", 0);

    calls.gsm_rings("555");
    ata(SimSide::VOIP, "hd", 0);
    ata(SimSide::GSM, "ATA");
    board(SimSide::DSP, "key 7", 0);
    ata(SimSide::VOIP, "7", 0);
    at(15000);
    board(SimSide::GSM, "NO CARRIER");
    EXPECT_EQ(calls.summary(20000),
              (std::vector<std::string>{
                  "calls: 1 of 2 connected",
                  "  1  line 0  GSM +15550100 -> the gateway (keys *01): connected after 3.0 s, "
                  "9.0 s long",
                  "  2  line 0  GSM 555 -> VoIP 7 (keys 7): not connected (3.0 s)",
                  "SMS: 0 received, 0 sent"}));
}

TEST_F(SimCallsTest, AVoipCallConnectsWhenTheDialledPartyAnswersAndTheDaemonTakesIt) {
    calls.voip_offers(2);
    at(500);
    ata(SimSide::GSM, "AT+CPAS");
    ata(SimSide::GSM, "ATD5550123;");
    calls.gsm_party_answers();  // nobody dialled on another call before: this one
    at(1500);
    ata(SimSide::VOIP, "hd", 1);  // another line's business
    EXPECT_FALSE(calls.calls()[0].connected());
    // The second side comes up at 1500, which gives "after 1.5 s". No end follows, so the length
    // runs to the summary time: 4500 - 1500 is 3.0 s.
    ata(SimSide::VOIP, "hd", 2);
    EXPECT_TRUE(calls.calls()[0].connected());
    EXPECT_EQ(calls.summary(4500)[1],
              "  1  line 2  VoIP line 2 -> GSM 5550123: connected after 1.5 s, 3.0 s long, still "
              "up at the end");
}

TEST_F(SimCallsTest, MessagesBothWays) {
    calls.sms_arrives("+15550100", "INFO");
    ata(SimSide::GSM, "SMS to +15550100: 0.1.0\n LAN=192.0.2.2");
    const std::vector<std::string> summary = calls.summary(0);
    EXPECT_EQ(summary[0], "calls: 0 of 0 connected");
    EXPECT_EQ(summary[1], "SMS: 1 received, 1 sent");
    EXPECT_EQ(summary[2], "  from +15550100: INFO");
    // The line feed in the message appears as a backslash and an "n", which keeps each message on
    // one summary line.
    EXPECT_EQ(summary[3], "  to +15550100: 0.1.0\\n LAN=192.0.2.2");
}

}  // namespace
