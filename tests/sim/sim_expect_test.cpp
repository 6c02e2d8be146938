// What the expectations of ata-sim's scripts match.
#include "sim/sim_expect.h"

#include <gtest/gtest.h>

namespace {

// Checks the two functions that decide whether a script's expect step is met: expect_text_matches
// compares one pattern with one text, and expect_event_matches applies such a pattern to a
// timeline event together with its side, line and direction. In a pattern '*' stands for a run of
// characters that may be empty, and the pattern has to cover the text to its very end.
TEST(SimExpect, PatternsStandForTexts) {
    const struct {
        const char *pattern;
        const char *text;
        bool matches;
    } cases[] = {
        {"hd", "hd", true},
        {"hd", "hdx", false},
        {"hd", "h", false},
        {"AT+CMGS=*", "AT+CMGS=18", true},
        {"AT+CMGS=*", "AT+CMGS=", true},
        {"AT+CMGS=*", "AT+CMGS", false},
        {"AT+CREG?", "AT+CREG?", true},  // '?' is itself
        {"AT+CREG?", "AT+CREGX", false},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"SMS to +1*: *INFO*", "SMS to +15550100: the INFO reply", true},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "acb", false},
        {"*~ +CREG: 0,1*", "AT+CREG? ~ +CREG: 0,1 OK", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expect_text_matches(c.pattern, c.text), c.matches)
            << c.pattern << " / " << c.text;
}

TEST(SimExpect, EventsOfTheDaemonOnTheSideAndLine) {
    ScriptStep step;
    step.kind = StepKind::EXPECT;
    step.side = SimSide::VOIP;
    step.text = "hd";
    TimelineEvent event;
    event.side = SimSide::VOIP;
    event.flow = SimFlow::FROM_DAEMON;
    event.line = 2;
    event.text = "hd";
    EXPECT_TRUE(expect_event_matches(step, event)) << "any line";
    step.line = 2;
    EXPECT_TRUE(expect_event_matches(step, event));
    step.line = 1;
    EXPECT_FALSE(expect_event_matches(step, event)) << "another line";
    // Back to -1, which accepts any line, so that only the direction can make the next check fail.
    step.line = -1;
    event.flow = SimFlow::TO_DAEMON;
    EXPECT_FALSE(expect_event_matches(step, event)) << "what the agent said";
    event.flow = SimFlow::FROM_DAEMON;
    event.side = SimSide::GSM;
    EXPECT_FALSE(expect_event_matches(step, event)) << "another side";

    step.side = SimSide::GSM;
    event.text = "AT+CREG?";
    event.detail = "(no answer)";
    // A pattern with " ~ " is held against text and detail joined: "AT+CREG? ~ (no answer)" misses
    // it, "AT+CREG? ~ +CREG: 0,1 OK" meets it.
    step.text = "AT+CREG? ~ +CREG*";
    EXPECT_FALSE(expect_event_matches(step, event));
    event.detail = "+CREG: 0,1 OK";
    EXPECT_TRUE(expect_event_matches(step, event));
    step.text = "AT+CREG?";
    EXPECT_TRUE(expect_event_matches(step, event)) << "the command alone";
}

}  // namespace
