// The timeline of ata-sim: the printed columns, plain and in colour, and its listeners.
#include "sim/sim_timeline.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/event_loop.h"

namespace {

// Checks how timeline events become printed lines and how a Timeline stores them and passes them
// on. event() fills in an event by hand, with its mark left at the default, so that
// Timeline::format can be tested without a clock or an output stream. The listener test goes the
// full way instead, from add() through the printed stream to the callbacks, on the virtual clock.
// The last test covers the words by which scripts name a side.
TimelineEvent event(uint64_t ms, SimSide side, SimFlow flow, int line, const char *text,
                    const char *detail = "") {
    TimelineEvent e;
    e.ms = ms;
    e.side = side;
    e.flow = flow;
    e.line = line;
    e.text = text;
    e.detail = detail;
    return e;
}

TEST(SimTimeline, PlainLinesHoldTimeSideLineAndText) {
    // Milliseconds are printed as seconds with three decimals, right-aligned in ten characters: 7
    // gives "     0.007" and 123456789 fills the column exactly. A line of -1 leaves its column
    // blank, while 0 prints L0. The detail follows the text after "  ~  ", and a note has no
    // speaker in front of it.
    const std::pair<TimelineEvent, const char *> cases[] = {
        {event(5503, SimSide::GSM, SimFlow::FROM_DAEMON, -1, "AT+CREG?", "+CREG: 0,1 OK"),
         "     5.503  GSM      ata> AT+CREG?  ~  +CREG: 0,1 OK"},
        {event(6020, SimSide::VOIP, SimFlow::TO_DAEMON, 0, "SVRD"),
         "     6.020  VoIP  L0 agent> SVRD"},
        {event(61000, SimSide::STORE, SimFlow::NOTE, -1, "STATUS_LINE0=LOGIN"),
         "    61.000  store    STATUS_LINE0=LOGIN"},
        {event(7, SimSide::GPIO, SimFlow::FROM_DAEMON, -1, "pin 5 = 1"),
         "     0.007  GPIO     ata> pin 5 = 1"},
        {event(123456789, SimSide::DSP, SimFlow::FROM_DAEMON, 7, "tone dial"),
         "123456.789  DSP   L7 ata> tone dial"},
    };
    for (const auto &[e, printed] : cases) EXPECT_EQ(Timeline::format(e, false), printed);
}

TEST(SimTimeline, MarksOfTheSimulatorsOwnLines) {
    TimelineEvent e = event(1000, SimSide::SIM, SimFlow::NOTE, -1, "expect voip hd");
    // "ok" and "FAIL" are padded to the same width, so the texts behind them line up; a heading is
    // wrapped in "==" instead.
    e.mark = SimMark::PASS;
    EXPECT_EQ(Timeline::format(e, false), "     1.000  sim      ok    expect voip hd");
    e.mark = SimMark::FAIL;
    EXPECT_EQ(Timeline::format(e, false), "     1.000  sim      FAIL  expect voip hd");
    e.mark = SimMark::HEADING;
    EXPECT_EQ(Timeline::format(e, false), "     1.000  sim      == expect voip hd ==");
}

TEST(SimTimeline, ColourPaintsTheSideAndTheMarks) {
    TimelineEvent e = event(1000, SimSide::GSM, SimFlow::FROM_DAEMON, -1, "ATA");
    const std::string coloured = Timeline::format(e, true);
    EXPECT_NE(coloured.find("\033[36mGSM"), std::string::npos) << coloured;
    // Found in one piece, so no colour code stands between the speaker and the text.
    EXPECT_NE(coloured.find("ata> ATA"), std::string::npos);
    e.side = SimSide::SIM;
    e.mark = SimMark::FAIL;
    EXPECT_NE(Timeline::format(e, true).find("\033[1;31mFAIL"), std::string::npos);
    // The same event without colour must not contain a single escape character.
    EXPECT_EQ(Timeline::format(e, false).find('\033'), std::string::npos);
}

TEST(SimTimeline, EventsArePrintedKeptAndHandedToListeners) {
    loop_use_virtual_clock();
    loop_advance(2000);
    char *buffer = nullptr;
    size_t size = 0;
    // The stream writes into memory that it allocates itself; buffer is valid once the stream has
    // been flushed or closed.
    FILE *out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        Timeline timeline(out, false);
        timeline.set_start(1500);
        std::vector<size_t> seen;
        timeline.add_listener([&](const TimelineEvent &e, size_t index) {
            seen.push_back(index);
            // Adds an event from inside a listener. The new one calls the listener again, but its
            // text is not "RING", so it ends there.
            if (e.text == "RING") timeline.note(SimSide::SIM, "a listener's own line");
        });
        timeline.add(SimSide::GSM, SimFlow::TO_DAEMON, -1, "RING");
        ASSERT_EQ(timeline.events().size(), 2u);
        // The clock stands at 2000 and the start was set to 1500, so the event is stamped 500.
        EXPECT_EQ(timeline.events()[0].ms, 500u);
        // Index 0 is recorded before the note is added, so the nested call brings 1 and the order
        // holds.
        EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
    }
    // Closed only after the timeline that prints to it is gone, and before buffer is read.
    std::fclose(out);
    EXPECT_STREQ(buffer,
                 "     0.500  GSM      gsm> RING\n"
                 "     0.500  sim      a listener's own line\n");
    std::free(buffer);
}

TEST(SimTimeline, TextsFromOutsideArePrintedOnOneLine) {
    // Control characters would break the line or change the terminal's colours, so they are
    // printed as escapes, in the text and in the detail alike: a line feed becomes a backslash and
    // 'n', and the escape character becomes "\x1b" in four visible characters.
    const TimelineEvent e = event(0, SimSide::GSM, SimFlow::FROM_DAEMON, -1,
                                  "SMS to 1: Gr\xc3\xbc\xc3\x9f"
                                  "e\n\x1b[31m",
                                  "OK\r");
    EXPECT_EQ(Timeline::format(e, false),
              "     0.000  GSM      ata> SMS to 1: Gr\xc3\xbc\xc3\x9f"
              "e\\n\\x1b[31m  ~  OK\\r")
        << "UTF-8 stays";
}

TEST(SimTimeline, SidesByTheirScriptWords) {
    SimSide side = SimSide::SIM;
    EXPECT_TRUE(side_from_word("voip", side));
    EXPECT_EQ(side, SimSide::VOIP);
    EXPECT_TRUE(side_from_word("store", side));
    EXPECT_EQ(side, SimSide::STORE);
    // The words are case-sensitive, so the printed form "VoIP" is refused, and so is "sim",
    // although it is printed as a side of its own.
    EXPECT_FALSE(side_from_word("VoIP", side));
    EXPECT_FALSE(side_from_word("sim", side));
}

}  // namespace
