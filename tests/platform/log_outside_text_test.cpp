// Outside text in the log: escaped, cut to a bound, and a burst of the same refusal logged
// once with its count.
#include <gtest/gtest.h>

#include <string>

#include "platform/event_loop.h"
#include "platform/log_burst.h"
#include "platform/log_text.h"
#include "support/log_capture.h"

namespace {

struct EscapeCase {
    std::string text;
    std::string shown;
};

TEST(LogText, ControlCharactersAreEscapedAndLongTextIsCut) {
    const EscapeCase cases[] = {
        {"RPID +15550100", "RPID +15550100"},
        {"idle\r01:02:03.456 [1] main(main.cpp:1): forged",
         "idle\\r01:02:03.456 [1] "
         "main(main.cpp:1): forged"},
        {"a\nb\tc\\d", "a\\nb\\tc\\\\d"},
        {"\x1b[2J\x7f\xff", "\\x1b[2J\\x7f\\xff"},
        {std::string(LOG_TEXT_MAX, 'x'), std::string(LOG_TEXT_MAX, 'x')},
        {std::string(LOG_TEXT_MAX + 1, 'x'), std::string(LOG_TEXT_MAX, 'x') + "..."},
        {std::string(LOG_TEXT_MAX * 2, '\r'),
         [] {
             std::string all;
             for (size_t i = 0; i < LOG_TEXT_MAX; ++i) all += "\\r";
             return all + "...";
         }()},
    };
    for (const EscapeCase &c : cases) EXPECT_EQ(log_text(c.text.c_str()).text, c.shown);
    EXPECT_STREQ(log_text("hello", 3).text, "hel");
    EXPECT_STREQ(log_text(nullptr).text, "");
}

TEST(LogBurst, SameRefusalIsLoggedOncePerBurstWithItsCount) {
    loop_use_virtual_clock();
    LogCapture log;
    LogBurst burst;
    const std::string junk = "junk";
    const std::string other = "other junk";
    EXPECT_TRUE(log_burst_first(burst, junk.data(), junk.size(), 4, "control line"));
    for (int i = 0; i < 999; ++i) {
        loop_advance(100);
        EXPECT_FALSE(log_burst_first(burst, junk.data(), junk.size(), 4, "control line"));
    }
    EXPECT_TRUE(log.lines().empty());
    // Another input ends the burst: its count first, then the new input is logged.
    EXPECT_TRUE(log_burst_first(burst, other.data(), other.size(), 4, "control line"));
    EXPECT_EQ(log.count(4, "control line: the same refused 999 more times"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    // A quiet spell ends it too; a single refusal has no count to tell.
    loop_advance(LOG_BURST_QUIET_MS - 1);
    EXPECT_FALSE(log_burst_first(burst, other.data(), other.size(), 4, "control line"));
    loop_advance(LOG_BURST_QUIET_MS);
    EXPECT_TRUE(log_burst_first(burst, other.data(), other.size(), 4, "control line"));
    EXPECT_EQ(log.count(4, "control line: the same refused 1 more times"), 1);
    EXPECT_TRUE(log_burst_first(burst, junk.data(), junk.size(), 4, "control line"));
    EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
