#include "platform/config_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "support/log_capture.h"

namespace {

struct Case {
    const char *text;
    int base;
    int64_t min, max;
    std::optional<int64_t> expected;
};

TEST(ConfigNumber, KeepsWhatTheUsualConversionsGiveAndRefusesOutOfRange) {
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

TEST(ConfigNumber, AbsentTextIsAbsentWithoutALogLine) {
    LogCapture log;
    EXPECT_EQ(parse_config_number(nullptr, 0, 0, 8, "TELPORT"), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
