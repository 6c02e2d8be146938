// The faults of dial plan and digit map texts, with their positions.
#include "dialplan/plan_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of texts through dial_plan_fault and digit_map_fault, which return the fault found
// or an empty optional. Both count positions from 1, the first in characters and the second in
// lines, which leaves 0 free to mean "no fault" in the tables. expect_fault compares each result
// with its row.
struct FaultCase {
    std::string text;
    size_t position;  // 0: no fault
    const char *what;
};

void expect_fault(const std::optional<PlanFault> &fault, const FaultCase &c) {
    SCOPED_TRACE(c.text);
    if (c.position == 0) {
        EXPECT_FALSE(fault.has_value()) << fault->what;
        return;
    }
    // Leaves this function before an empty optional is read; the caller's loop goes on with the
    // next case.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->position, c.position);
    EXPECT_STREQ(fault->what, c.what);
}

TEST(PlanCheck, DialPlanFaultsAndTheirPositions) {
    // In "8xxx||" the first rule and its bar fill 1 to 5, so the empty rule is at 6. A fault of a
    // whole rule is placed at its start: behind "1|" that is 3.
    const FaultCase cases[] = {
        {"", 0, nullptr},
        {"8xxx|[1-5]xx.T|0049:-0049+0|*xx:star_cmd|#x.|", 0, nullptr},
        {"8xxx", 0, nullptr},
        {"8xxx||", 6, "an empty rule"},
        {"|8", 1, "an empty rule"},
        {"8x|:+49|", 4, "a rule without a pattern"},
        {"9[12|", 2, "a class \"[\" without its \"]\""},
        {"9]1|", 2, "a \"]\" without its \"[\""},
        {"9[1a]|", 4, "a class holds a character that no key dials"},
        {"8Txx|", 2, "\"T\" before the end of the pattern"},
        {"8.xx|", 2, "\".\" before the end of the pattern"},
        {"8 123|", 2, "a pattern character that no key dials"},
        {"1|" + std::string(128, '1') + "|", 3, "a rule longer than 127 characters"},
        {std::string(127, '1') + "|", 0, nullptr},
    };
    for (const FaultCase &c : cases) expect_fault(dial_plan_fault(c.text), c);
}

TEST(PlanCheck, DigitMapFaultsAndTheirLines) {
    const char *count = "a count that is no number from 0 to 2147483647 ends the map";
    // Blank lines, "\r\n" and hexadecimal counts pass; 2147483648 is one above the limit.
    const FaultCase cases[] = {
        {"0049, 7\n8xxx|\n01 , 0x10\n\n", 0, nullptr},
        {"0049, 7\r\n", 0, nullptr},
        {"0049, 7\n01, -2\n", 2, count},
        {"01, 2147483648\n", 1, count},
        {"01, ten\n", 1, count},
        {"01,\n", 1, count},
        {"0049, 7\n8xxx\n", 2, "a line without a comma must end with \"|\""},
    };
    for (const FaultCase &c : cases) expect_fault(digit_map_fault(c.text), c);
}

}  // namespace
