// What the agent's datagrams become: events for the line's channel, or the link's own
// handling of registration, keys, numbers to dial, SMS and display texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/fxo_record.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_agent.h"
#include "support/log_capture.h"
#include "voip/agent_link.h"
#include "voip/voip_peers.h"
#include "voip/voip_state.h"
#include "voip_fixture.h"

namespace {

using Events = std::vector<RecordedEvent>;

class AgentInboundTest : public VoipFixture {
  protected:
    AgentInboundTest() : channel(stand_in(0)), agent(1) {}

    // The agent sends `datagram` as it stands; the loop serves it.
    Events deliver(const std::string &datagram) {
        // EXPECT is needed here because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. Taking the events on each call keeps those of
        // one datagram out of the next comparison.
        EXPECT_TRUE(agent.send_datagram(0, datagram));
        loop_advance(0);
        return take_events();
    }

    FxoChannel *channel;
    SimAgent agent;
};

// One line from the agent without its line feed, the event it should become and the argument
// expected with it, which is whatever follows the matched code.
struct CodeCase {
    const char *text;
    const char *event;
    const char *argument;
};

TEST_F(AgentInboundTest, EveryCodeOfTheTableBecomesItsEventWithTheRestOfTheLine) {
    // The rest of a line keeps its leading blank, so "fw 5551234" gives " 5551234", and no blank
    // is needed after a code, as "ci(0123,Bob)" shows. Only white space at the two ends of the
    // whole line is removed.
    const CodeCase cases[] = {
        {"dl", "IPPINFO_DL_TONE", ""},
        {"wt", "IPPINFO_WT_TONE", ""},
        {"bz", "IPPINFO_BZ_TONE", ""},
        {"rg", "IPPINFO_RG", ""},
        {"ss", "IPPINFO_SS", ""},
        {"hd", "IPPINFO_HD", ""},
        {"hu", "IPPINFO_HU", ""},
        {"ci(0123,Bob)", "IPPINFO_CI", "(0123,Bob)"},
        {"fw 5551234", "GateWayFW", " 5551234"},
        {"SCRI x", "IPPINFO_SCRI", " x"},
        {"callstate 3", "IPPINFO_CSTATE", " 3"},
        {"idle", "IPPINFO_IDLE", ""},
        {"FAIL 408", "IPPINFO_RSIP", " 408"},
        {"music", "IPPINFO_MUSIC", ""},
        {"CONNECTED", "IPPINFO_CNT", ""},
        {"dial", "IPPINFO_DIAL", ""},
        // White space around a line is stripped before matching.
        {"  idle \t", "IPPINFO_IDLE", ""},
        // The first matching code wins: "dl" before "dial".
        {"dlx", "IPPINFO_DL_TONE", "x"},
    };
    for (const CodeCase &c : cases) {
        EXPECT_EQ(deliver(std::string(c.text) + "\n"), (Events{{0, c.event, c.argument}}))
            << c.text;
    }
}

TEST_F(AgentInboundTest, TextsThatMatchNothingAreIgnored) {
    // Matching heeds case: "idle" and "CONNECTED" are codes, "IDLE" and "connected" are not. "d"
    // is only the beginning of several codes, and an empty line is no event.
    for (const char *text : {"IDLE", "connected", "x", "", "Rg", "d"})
        EXPECT_EQ(deliver(std::string(text) + "\n"), Events{}) << text;
}

TEST_F(AgentInboundTest, DatagramOfSeveralLinesDeliversTheirEventsInOrder) {
    EXPECT_EQ(deliver("rg\nci(0123,Bob)\n"),
              (Events{{0, "IPPINFO_RG", ""}, {0, "IPPINFO_CI", "(0123,Bob)"}}));
    EXPECT_EQ(deliver("CONNECTED"), (Events{{0, "IPPINFO_CNT", ""}}))
        << "the characters after the last line feed are a line too";
    // The empty line in the middle yields nothing and does not stop the lines after it.
    EXPECT_EQ(deliver("hd\n\nhu"), (Events{{0, "IPPINFO_HD", ""}, {0, "IPPINFO_HU", ""}}));
}

TEST_F(AgentInboundTest, OverLongLineIsDroppedWholeAndTheNextOneCounts) {
    LogCapture log;
    // This line has 302 characters and begins with a valid code. Neither its beginning may count
    // as "rg" nor its tail as a line of its own, while "idle" in the same datagram is still
    // served.
    const std::string long_line = "rg" + std::string(300, 'x');
    EXPECT_EQ(deliver(long_line + "\nidle\n"), (Events{{0, "IPPINFO_IDLE", ""}}));
    EXPECT_TRUE(log.contains(2, "FAILED"));
    // 254 characters still make a line.
    EXPECT_EQ(deliver("rg" + std::string(252, 'y') + "\n"),
              (Events{{0, "IPPINFO_RG", std::string(252, 'y')}}));
}

TEST_F(AgentInboundTest, BurstOfOneOverLongLineIsLoggedOnce) {
    LogCapture log;
    for (int i = 0; i < 10; ++i) deliver("rg" + std::string(300, 'x') + "\n");
    deliver("rg" + std::string(300, 'z') + "\n");
    // The first x line is logged and the nine after it are only counted. The z line differs, so it
    // closes that burst with the count of 9 and is logged itself, which makes two full lines.
    EXPECT_EQ(log.count(2, "FAILED: line of 255 characters or more dropped"), 2);
    EXPECT_EQ(log.count(2, "over-long line: the same refused 9 more times"), 1);
}

TEST_F(AgentInboundTest, DatagramsUpToTheBufferAreTakenLongerOnesDroppedWithALogLine) {
    LogCapture log;
    std::string full = "idle\n";
    // Padding with line feeds adds nothing but empty lines, so the datagram reaches the exact size
    // while "idle" stays its only event.
    full.resize(AGENT_DATAGRAM_SIZE, '\n');
    EXPECT_EQ(deliver(full), (Events{{0, "IPPINFO_IDLE", ""}}));
    std::string over = "idle\n";
    over.resize(AGENT_DATAGRAM_SIZE + 1, '\n');
    // One byte over the limit loses the whole datagram, even the complete "idle" line at its
    // front.
    EXPECT_EQ(deliver(over), Events{});
    EXPECT_EQ(voip_oversized_datagrams(), 1u);
    EXPECT_TRUE(log.contains(2, "FAILED"));
}

TEST_F(AgentInboundTest, DatagramFromAStrangerChangesNothing) {
    // One datagram carries three lines, and the checks below look at each place where one could
    // leave a trace: the events, the login flag, the number to dial and the stored status.
    ASSERT_TRUE(agent.send_as_stranger(0, "SVRD\nrg\nPDIAL 5551234\n"));
    loop_advance(0);
    EXPECT_EQ(take_events(), Events{});
    EXPECT_EQ(channel->login, 0);
    EXPECT_EQ(channel->pending_dial, nullptr);
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), nullptr);
    EXPECT_EQ(voip_stranger_datagrams(), 1u);
    // The agent itself is still heard.
    EXPECT_EQ(deliver("rg\n"), (Events{{0, "IPPINFO_RG", ""}}));
}

TEST_F(AgentInboundTest, FloodOfStrangerDatagramsIsLoggedOncePerBurst) {
    LogCapture log;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(agent.send_as_stranger(0, "hu\n"));
        loop_advance(0);
    }
    // The differing text ends the burst. Of the 50 "hu" datagrams the first was logged and 49 were
    // counted; this one is logged anew, giving two full lines, one summary and 51 datagrams in
    // all.
    ASSERT_TRUE(agent.send_as_stranger(0, "SVRD\n"));
    loop_advance(0);
    EXPECT_EQ(voip_stranger_datagrams(), 51u);
    EXPECT_EQ(log.count(4, "channel 0: datagram from another socket than the agent's dropped"), 2);
    EXPECT_EQ(log.count(4, "datagram from another socket: the same refused 49 more times"), 1);
}

TEST_F(AgentInboundTest, ControlCharactersOfATextAreLoggedEscaped) {
    LogCapture log;
    // The carriage return and the imitation of a log header could pass for a separate log entry,
    // and ESC [2J clears a terminal. In the log both control characters must appear as visible
    // text, "\r" and "\x1b".
    deliver("display a\r12:00:00.000 [1] main(main.cpp:1): forged\x1b[2J\n");
    EXPECT_EQ(log.count(4,
                        "channel 0: display a\\r12:00:00.000 [1] main(main.cpp:1): "
                        "forged\\x1b[2J"),
              1);
}

TEST_F(AgentInboundTest, DisplayTextVacantNumberMarksTheLine) {
    deliver("display OTHER TEXT\n");
    deliver("display\n");
    EXPECT_EQ(channel->vacant_number, 0);
    deliver("display VACANT NUMBER\n");
    EXPECT_EQ(channel->vacant_number, 1);
}

TEST_F(AgentInboundTest, KeyWhileNothingIsCollectedGoesToTheGsmCallAsATone) {
    with_gsm_module(channel);
    // Neither voip_auth nor dial_tone_count is set in this test, so the key is meant for the GSM
    // side and becomes AT+VTS with the key as its value, without an event.
    EXPECT_EQ(deliver("DTMF 5\n"), Events{});
    EXPECT_EQ(deliver("DTMF #\n"), Events{});
    EXPECT_EQ(queued_at_commands(), (std::vector<std::string>{"AT+VTS=5", "AT+VTS=#"}));
}

TEST_F(AgentInboundTest, KeyWithNoCallOnTheLineIsNotRelayed) {
    with_gsm_module(channel);
    // The table holds only its terminating entry, so this state handles no event. Being static, it
    // outlives the call that loads it.
    static const EventBinding<FxoChannel> idle[] = {{nullptr, nullptr}};
    ata_load_state(channel, FXO_IDLE_STATE_NAME, idle, -1, 1, nullptr);
    EXPECT_EQ(deliver("DTMF 5\n"), Events{});
    EXPECT_EQ(queued_at_commands(), std::vector<std::string>{});
}

TEST_F(AgentInboundTest, KeyThatIsNoToneOrMissingIsNotRelayed) {
    with_gsm_module(channel);
    // In an AT command line a semicolon separates commands and a quote delimits a string, so
    // passing these on could change the command itself. The last two texts carry no key at all.
    for (const char *text : {"DTMF ;", "DTMF \"", "DTMF", "DTMF "})
        deliver(std::string(text) + "\n");
    EXPECT_EQ(queued_at_commands(), std::vector<std::string>{});
}

TEST_F(AgentInboundTest, KeyDuringThePasswordCheckIsAKeyEventAndSilencesTheDsp) {
    with_gsm_module(channel);
    // This flag turns keys into events. The GSM module is attached all the same, so that the empty
    // queue at the end proves no key of the password was relayed.
    channel->voip_auth = 1;
    EXPECT_EQ(deliver("DTMF 5\n"), (Events{{0, "DTMFKeyPress", "5"}}));
    EXPECT_EQ(channel->ignore_dsp_keys, 1);
    EXPECT_EQ(deliver("DTMF *\nDTMF #\n"),
              (Events{{0, "StarKeyPress", "*"}, {0, "PoundKeyPress", "#"}}));
    EXPECT_EQ(deliver("DTMF A\nDTMF +\n"), Events{}) << "no key, but the detection is reset";
    EXPECT_EQ(queued_at_commands(), std::vector<std::string>{});
}

TEST_F(AgentInboundTest, KeyWhileTheVoipCallerDialsIsAKeyEventTheDspKeepsItsKeys) {
    // A nonzero count is enough to make keys events without voip_auth; unlike in the password
    // check, ignore_dsp_keys has to stay 0.
    channel->dial_tone_count = 1;
    EXPECT_EQ(deliver("DTMF 7\n"), (Events{{0, "DTMFKeyPress", "7"}}));
    EXPECT_EQ(channel->ignore_dsp_keys, 0);
}

TEST_F(AgentInboundTest, NumberToDialGoesThroughThePstnPlan) {
    // The rule takes numbers that begin with 00, removes the 00 and puts 49 in front: 00301234
    // becomes 301234 and then 49301234. The extra blanks after PDIAL are skipped. 5551234 does not
    // begin with 00 and passes unchanged.
    setsyscfg("L1_P_DIGIT_MAP", "00x.:-00+49|");
    deliver("PDIAL    00301234\n");
    ASSERT_NE(channel->pending_dial, nullptr);
    EXPECT_STREQ(channel->pending_dial, "49301234");
    deliver("PDIAL 5551234\n");
    ASSERT_NE(channel->pending_dial, nullptr);
    EXPECT_STREQ(channel->pending_dial, "5551234") << "the next number replaces it";
    EXPECT_EQ(channel->dial_matched_rule[0], '\0');
}

TEST_F(AgentInboundTest, NumberToDialThatIsMissingOrErasedLeavesNoNumber) {
    // A number is stored first, so that the null pointer afterwards shows it was removed and not
    // merely never set.
    deliver("PDIAL 5551234\n");
    deliver("PDIAL\n");
    EXPECT_EQ(channel->pending_dial, nullptr) << "a line without its number leaves no number";
    deliver("PDIAL 5551234\n");
    deliver("PDIAL \n");
    EXPECT_EQ(channel->pending_dial, nullptr) << "an empty number leaves no number";
    setsyscfg("L1_P_DIGIT_MAP", "9xx:x|");
    deliver("PDIAL 912\n");
    EXPECT_EQ(channel->pending_dial, nullptr) << "a number the plan erases is no number";
}

// collect_sms() receives nothing but the text, so it has to store into a variable outside the
// test. A test that uses it must clear the vector first.
std::vector<std::string> sms_texts;

void collect_sms(const char *text) {
    sms_texts.emplace_back(text);
}

TEST_F(AgentInboundTest, SmsMessageIsHandedOnWhole) {
    sms_texts.clear();
    voip_set_peers(VoipPeers{collect_sms});
    // A message is not split at line feeds as other datagrams are: its inner line ends, the "\r\n"
    // included, reach the receiver, and only the last line feed is gone.
    EXPECT_EQ(deliver("MSG a b 5551234\r\nfirst line\nsecond line\n"), Events{});
    // A bare MSG has no content and is not handed on, so the list below still has one entry.
    deliver("MSG\n");
    EXPECT_EQ(sms_texts, (std::vector<std::string>{"a b 5551234\r\nfirst line\nsecond line"}));
    // Taking the receiver away sets up the last check and also keeps collect_sms() from being
    // called after this test.
    voip_set_peers(VoipPeers{});
    deliver("MSG a b 1\nx");
    EXPECT_EQ(sms_texts.size(), 1u) << "nobody there: nothing handed on";
}

TEST_F(AgentInboundTest, KeysOfAPasswordNeverReachTheLog) {
    LogCapture log;
    channel->voip_auth = 1;
    deliver("DTMF 5\n");
    // During the password check the log shows that a key came but puts '*' in place of its digit.
    EXPECT_EQ(log.count(4, "channel 0: DTMF *"), 1);
    EXPECT_FALSE(log.contains(4, "DTMF 5"));
    channel->voip_auth = 0;
    // With the password check over, this makes the key part of a dialled number, which is logged
    // as it is.
    channel->dial_tone_count = 1;
    deliver("DTMF 6\n");
    EXPECT_EQ(log.count(4, "channel 0: DTMF 6"), 1) << "a dialled number is no secret";
}

}  // namespace
