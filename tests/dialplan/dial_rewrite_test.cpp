// Rewriting a complete number with the first rule that applies.
#include "dialplan/dial_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialplan/dial_limits.h"
#include "support/log_capture.h"

namespace {

// `result` is 0 when a rule applied, 2 for a star command and -1 when no rule applied. `rewritten`
// is what the buffer holds afterwards, which is the unchanged number for 2 and -1.
struct RewriteCase {
    const char *plan;
    // When not empty, it is used instead of `plan`.
    const char *matched_rule;
    const char *number;
    int result;
    const char *rewritten;
};

void PrintTo(const RewriteCase &c, std::ostream *os) {
    *os << "plan \"" << c.plan << "\" matched rule \"" << c.matched_rule << "\" number \""
        << c.number << "\"";
}

class DialPlanMatching : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(DialPlanMatching, RewritesTheNumberInPlace) {
    const RewriteCase &c = GetParam();
    // The rewrite happens in this buffer, so the constant text of the case is copied into it
    // first.
    char number[DIAL_NUMBER_SIZE];
    std::strcpy(number, c.number);
    EXPECT_EQ(dial_plan_matching(number, sizeof number, c.plan, c.matched_rule), c.result);
    EXPECT_STREQ(number, c.rewritten);
}

// Letters stand for digits in an action: D is taken off, A is added, L has to begin the number.
// "86:-86+0|" turns 86123456 into 123456 and then 0123456. In "12-1+5" the text to strip is "1+5",
// which does not begin 123, so the result is -1. The final "|" matters: "86:-86|" on 12345 ends in
// an empty rule and gives 0, while "86:-86" gives -1.
INSTANTIATE_TEST_SUITE_P(
    Actions, DialPlanMatching,
    ::testing::Values(
        // -D strips, -D+A replaces, +A puts in front, x erases.
        RewriteCase{"86:-86|", "", "86123456", 0, "123456"},
        RewriteCase{"86:-86+0|", "", "86123456", 0, "0123456"},
        RewriteCase{"+9|", "", "123", 0, "9123"}, RewriteCase{"86:x|", "", "86123456", 0, ""},
        RewriteCase{"Xabc", "", "86123456", 0, ""},
        // L keeps a number that begins with it; L+A puts A in front.
        RewriteCase{"1:12|", "", "123", 0, "123"}, RewriteCase{"12+00", "", "123", 0, "00123"},
        // L-D needs both and rewrites nothing; the part after "-" is not searched for "+".
        RewriteCase{"12-1", "", "123", 0, "123"}, RewriteCase{"12-2", "", "123", -1, "123"},
        RewriteCase{"12-1+5", "", "123", -1, "123"},
        // In -D+A only the part after "-" is searched for "+", and A may hold another "+".
        RewriteCase{"-1+2+3", "", "123", 0, "2+323"}, RewriteCase{"-+7", "", "123", 0, "7123"},
        // An empty action, or an empty rule at the end of a plan, applies unchanged.
        RewriteCase{"0x.:", "", "0123", 0, "0123"}, RewriteCase{"86:-86|", "", "12345", 0, "12345"},
        RewriteCase{"86:-86", "", "12345", -1, "12345"}, RewriteCase{"", "", "123", -1, "123"},
        // Star commands, in any letter case, when no other form applies.
        RewriteCase{"", "*xx:star_cmd", "*12", 2, "*12"},
        RewriteCase{"*xx:star_cmd|", "", "*12", 2, "*12"},
        RewriteCase{"*xx:Star_CMD|", "", "*12", 2, "*12"},
        RewriteCase{"*xx:star_cmd|", "", "*1", 0, "*1"}));

// A pattern without wildcards need only begin the number, so "[1-3]" accepts 3456, whereas "0xT"
// refuses the extra digit of 012. A matching pattern is not enough for a rule to apply: in
// "99:+1|12:13|12:+2" the second rule matches 12, but its action wants a number beginning with 13,
// so the search goes on to the third and gives 212.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DialPlanMatching,
    ::testing::Values(RewriteCase{"[1-3]xx:+0|", "", "234", 0, "0234"},
                      RewriteCase{"[1-3]xx:+0", "", "434", -1, "434"},
                      RewriteCase{"[1-3]:+0", "", "3456", 0, "03456"},
                      RewriteCase{"0x.:-0", "", "0123", 0, "123"},
                      RewriteCase{"0xT:+9", "", "01", 0, "901"},
                      RewriteCase{"0xT:+9", "", "012", -1, "012"},
                      // The first rule that applies is the only one applied.
                      RewriteCase{"*xx:star_cmd|13xx:-1|12:+1|12:+2|", "", "12", 0, "112"},
                      RewriteCase{"99:+1|12:13|12:+2", "", "12", 0, "212"},
                      // The matched rule, when there is one, replaces the plan.
                      RewriteCase{"+9|", "86:-86", "86123", 0, "123"},
                      RewriteCase{"+9|", "86:-86", "123", -1, "123"}));

TEST(DialPlanMatchingLog, TracesThePlanAndReportsFailedTests) {
    LogCapture log;
    char number[DIAL_NUMBER_SIZE] = "123";
    // "1" matches the front of 123, but 123 does not begin with 13. The star rule then fails on
    // its pattern, and with no "|" at the end there is no empty rule to apply.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "1:13|*xx:star_cmd", ""), -1);
    EXPECT_EQ(log.count(4, "dial plan: 1:13|*xx:star_cmd input: 123"), 1);
    EXPECT_EQ(log.count(3, "CHECK POINT"), 1);  // the L test of "13"
    // The traced plan contains "star_cmd" with an underscore, so it does not count as this
    // message.
    EXPECT_EQ(log.count(4, "star cmd"), 0);

    log.clear();
    // A rule without ":" has no pattern and is tried on any number. The earlier call returned -1,
    // so the buffer still holds 123.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "-99+1", ""), -1);
    EXPECT_EQ(log.count(3, "CHECK POINT"), 1);  // the D test

    log.clear();
    std::strcpy(number, "*12");
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "", "*xx:star_cmd"), 2);
    EXPECT_EQ(log.count(4, "star cmd"), 1);
}

TEST(DialPlanMatchingLog, LeavesThePlanAndTheMatchedRuleAsTheyWere) {
    char number[DIAL_NUMBER_SIZE] = "86123";
    // Writable arrays, so that splitting the plan in place would show up in the comparison below.
    // The first rule fails on 86123 and the second applies, which means that the search has
    // crossed a "|".
    char plan[] = "13:x|86:-86|";
    char matched[DIAL_RULE_SIZE] = "";
    EXPECT_EQ(dial_plan_matching(number, sizeof number, plan, matched), 0);
    EXPECT_STREQ(plan, "13:x|86:-86|");
}

TEST(DialPlanMatchingLimits, ARewriteThatDoesNotFitLeavesTheNumber) {
    LogCapture log;
    char number[DIAL_NUMBER_SIZE];
    const std::string full(DIAL_NUMBER_SIZE - 1, '1');
    std::strcpy(number, full.c_str());
    // The number already fills its buffer, so "+9" would need 128 characters. The search stops
    // there: going on to the empty rule after the last "|" would have given 0, and trying "+8"
    // would have logged a second failure.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "+9|+8|", ""), -1);
    EXPECT_EQ(std::string(number), full);
    EXPECT_EQ(
        log.count(
            2, "FAILED: rewritten number of 128 characters does not fit 127, number kept: " + full),
        1);

    // Stripping makes room.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "-1+9", ""), 0);
    EXPECT_EQ(std::string(number), "9" + std::string(DIAL_NUMBER_SIZE - 2, '1'));
}

TEST(DialPlanMatchingLimits, AnAddedTextLongerThanTheWorkBufferIsRefused) {
    LogCapture log;
    // Much larger than the work buffer, so the limit met here is not the size of the number's own
    // buffer.
    char number[1024] = "1";
    const std::string plan = "+" + std::string(300, '5');
    EXPECT_EQ(dial_plan_matching(number, sizeof number, plan.c_str(), ""), -1);
    EXPECT_STREQ(number, "1");
    EXPECT_TRUE(log.contains(2, "FAILED"));
    // Up to 255 characters fit a large buffer.
    const std::string fits = "+" + std::string(254, '5');
    // 254 added characters and the one digit already there make exactly 255.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, fits.c_str(), ""), 0);
    EXPECT_EQ(std::string(number), std::string(254, '5') + "1");
}

TEST(DialPlanMatchingLimits, ANumberLongerThanTheWorkBufferIsNotRewritten) {
    LogCapture log;
    char number[1024];
    const std::string long_number(300, '8');
    std::strcpy(number, long_number.c_str());
    // The action "x" would erase the number, so finding all 300 digits afterwards shows that no
    // rule was applied.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "8:x|", ""), -1);
    EXPECT_EQ(std::string(number), long_number);
    EXPECT_TRUE(log.contains(2, "FAILED"));
}

TEST(DialPlanMatchingLimits, AnUnterminatedNumberIsNotRead) {
    // All four bytes are digits, with no terminating null within the size passed. The rule "+9"
    // has no pattern to fail on, so the length alone leads to the refusal. The two lower functions
    // name the reason, while dial_plan_matching reports -1.
    char number[4] = {'1', '2', '3', '4'};
    EXPECT_EQ(dial_plan_matching(number, sizeof number, "+9", ""), -1);
    EXPECT_EQ(digits_normal_process(number, sizeof number, "+9"), DIAL_REWRITE_TOO_LONG);
    EXPECT_EQ(apply_dial_rule(number, sizeof number, "+9"), DIAL_REWRITE_TOO_LONG);
}

TEST(DialPlanMatchingLimits, LongRulesAndPlans) {
    char number[DIAL_NUMBER_SIZE] = "123";
    const std::string long_pattern = std::string(10000, 'x') + ":+9";
    EXPECT_EQ(dial_plan_matching(number, sizeof number, long_pattern.c_str(), ""), -1);
    std::string plan;
    while (plan.size() < 8000) plan += "99:-99|";
    // The only rule that applies comes after more than 8000 characters of rules for 99, so the
    // search has to reach the end of the plan.
    plan += "12:+0";
    EXPECT_EQ(dial_plan_matching(number, sizeof number, plan.c_str(), ""), 0);
    EXPECT_STREQ(number, "0123");
    const std::string long_l = std::string(10000, '1') + "+5";
    // The number is 0123 by now, and it cannot begin with 10000 ones.
    EXPECT_EQ(dial_plan_matching(number, sizeof number, long_l.c_str(), ""), -1);
}

}  // namespace
