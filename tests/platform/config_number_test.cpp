/*
 * Checks two ways of turning a setting's text into a number. parse_config_number gives no value
 * for a number outside the caller's range, while parse_config_number_saturated keeps the nearest
 * 64-bit limit. Each table row runs under its own log capture, because the log line is as much a
 * part of the result as the number.
 */
#include "platform/config_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/log_capture.h"

namespace {

struct Case {
    const char *text;
    int base;
    int64_t min, max;
    // Empty when the number must be refused.
    std::optional<int64_t> expected;
};

TEST(ConfigNumber, KeepsWhatTheUsualConversionsGiveAndRefusesOutOfRange) {
    // Base 0 reads the prefix, so "010" is 8 there but 10 in base 10. Text after the digits is
    // ignored, and text without digits gives 0 rather than a refusal. 4294967296 is one more than
    // UINT32_MAX.
    const Case cases[] = {
        {"12", 0, 0, 8, std::nullopt},
        {"4", 0, 0, 8, 4},
        {"0x10", 0, 0, 100, 16},
        {"010", 0, 0, 100, 8},
        {"010", 10, 0, 100, 10},
        {"  7 lines", 10, 0, 100, 7},
        {"abc", 0, 0, 100, 0},
        {"", 10, 0, 100, 0},
        {"-1", 0, 0, 8, std::nullopt},
        {"-5", 10, -10, 10, -5},
        {"70000", 10, 0, 65535, std::nullopt},
        {"99999999999999999999999", 10, INT64_MIN, INT64_MAX, std::nullopt},
        {"4294967296", 0, 0, UINT32_MAX, std::nullopt},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(parse_config_number(c.text, c.base, c.min, c.max, "KEY"), c.expected)
            << "'" << c.text << "' base " << c.base;
        const bool refused = !c.expected.has_value();
        EXPECT_EQ(log.lines().size(), refused ? 1u : 0u) << c.text;
        if (refused) {
            EXPECT_TRUE(log.contains(2, "FAILED")) << c.text;
        }
    }
}

// A setting its caller limits: beyond 64 bits it stays beyond the limits, with one line.
TEST(ConfigNumber, SaturatedKeepsTheSideOfANumberBeyondSixtyFourBits) {
    struct SaturatedCase {
        const char *text;
        int base;
        int64_t expected;
        bool logged;
    };
    // The last row puts white space before the minus sign: the side must still come out negative.
    const SaturatedCase cases[] = {
        {"250", 10, 250, false},
        {"-30", 10, -30, false},
        {"0x50", 0, 80, false},
        {"abc", 10, 0, false},
        {"99999999999999999999", 10, INT64_MAX, true},
        {"-99999999999999999999", 10, INT64_MIN, true},
        {"\n -99999999999999999999", 10, INT64_MIN, true},
    };
    for (const SaturatedCase &c : cases) {
        LogCapture log;
        EXPECT_EQ(parse_config_number_saturated(c.text, c.base, "KEY"), c.expected) << c.text;
        // The expected line is built from the raw text and the value kept, so for the first
        // overflowing row it ends in "9223372036854775807 kept".
        EXPECT_EQ(log.count(2, std::string("FAILED: KEY \"") + c.text + "\" is out of range, " +
                                   std::to_string(c.expected) + " kept"),
                  c.logged ? 1 : 0)
            << c.text;
    }
}

// A null text differs from an empty one, which counts as 0 above.
TEST(ConfigNumber, AbsentTextIsAbsentWithoutALogLine) {
    LogCapture log;
    EXPECT_EQ(parse_config_number(nullptr, 0, 0, 8, "TELPORT"), std::nullopt);
    EXPECT_EQ(parse_config_number_saturated(nullptr, 0, "TELPORT"), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
