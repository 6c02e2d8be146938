// The three pattern tests, one table each.
#include "dialplan/dial_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/log_capture.h"

namespace {

struct PatternCase {
    const char *pattern;
    const char *digits;
    int expected;
};

void PrintTo(const PatternCase &c, std::ostream *os) {
    *os << "pattern \"" << c.pattern << "\" digits \"" << c.digits << "\"";
}

class MatchedPrefix : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchedPrefix, ReportsACompletedFixedPart) {
    EXPECT_EQ(matched_prefix(GetParam().pattern, GetParam().digits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchedPrefix,
    ::testing::Values(
        // The fixed part in front of the wildcards is complete exactly when the walk reaches them.
        PatternCase{"013xxxxxxxxx", "0", 0}, PatternCase{"013xxxxxxxxx", "01", 0},
        PatternCase{"013xxxxxxxxx", "013", 1}, PatternCase{"013xxxxxxxxx", "0131", 0},
        PatternCase{"013xxxxxxxxx", "014", 0}, PatternCase{"*xx", "*", 1},
        PatternCase{"*xx", "*1", 0}, PatternCase{"1x2", "152", 1},
        // A pattern without wildcards: covered whole, also with digits left over.
        PatternCase{"12", "12", 1}, PatternCase{"12", "123", 1}, PatternCase{"12", "1", 0},
        // Empty digits or pattern: the pattern's first character decides.
        PatternCase{"", "", 1}, PatternCase{"", "5", 1}, PatternCase{"x1", "", 1},
        PatternCase{"12", "", 0},
        // Classes compare the digit's value with two numbers, in either order.
        PatternCase{"[2-2]x", "2", 1}, PatternCase{"[2-2]x", "1", 0}, PatternCase{"[2-2]x", "3", 0},
        PatternCase{"[1-5]x", "5", 1}, PatternCase{"[5-1]x", "1", 1}, PatternCase{"[5-1]x", "6", 0},
        PatternCase{"[1-3]x5", "2", 1}, PatternCase{"[10-20]x", "9", 0},
        // The bounds are read as decimal numbers: white space and a sign in front, nothing
        // before the "-" giving 0, anything after the digits ignored.
        PatternCase{"[ 1 - 3 ]x", "2", 1}, PatternCase{"[-5]x", "0", 1},
        PatternCase{"[-5]x", "6", 0}, PatternCase{"[2a-4b]x", "4", 1}, PatternCase{"[-5]x", "*", 0},
        // A class without "-" or without "]" fails the prefix test.
        PatternCase{"[135]x", "3", 0}, PatternCase{"[1-5x", "3", 0},
        // "." and "T" are ordinary characters here.
        PatternCase{"1.x", "1.", 1}, PatternCase{"1.x", "12", 0}, PatternCase{"1Tx", "1T", 1}));

class MatchedWhole : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchedWhole, ReportsACompleteNumber) {
    EXPECT_EQ(matched_whole(GetParam().pattern, GetParam().digits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchedWhole,
    ::testing::Values(
        PatternCase{"013xxxxxxxxx", "013123456789", 1},
        PatternCase{"013xxxxxxxxx", "01312345678", 0},
        PatternCase{"013xxxxxxxxx", "0131234567890", 0}, PatternCase{"*xx", "*12", 1},
        PatternCase{"xX", "a#", 1}, PatternCase{"12", "13", 0},
        // "." ends the pattern: complete whatever follows, but not before it is reached.
        PatternCase{"0x.", "0", 0}, PatternCase{"0x.", "01", 2}, PatternCase{"0x.", "0123", 2},
        PatternCase{"0x.T", "01", 2}, PatternCase{"0x.T", "0123", 2}, PatternCase{"1.5", "1", 0},
        // A final "T": complete when the digits run out exactly there.
        PatternCase{"0xT", "01", 2}, PatternCase{"0xT", "012", 0}, PatternCase{"0xT", "0", 0},
        // Classes of characters and ranges; a range accepts above its lower bound.
        PatternCase{"[135]x", "31", 1}, PatternCase{"[135]x", "21", 0},
        PatternCase{"[1-5]", "1", 1}, PatternCase{"[1-5]", "5", 1}, PatternCase{"[1-5]", "6", 0},
        PatternCase{"[5-1]", "1", 0}, PatternCase{"[5-1]", "2", 1}, PatternCase{"[5-1]", "5", 1},
        PatternCase{"[-5]", "0", 1}, PatternCase{"[-5]", "#", 1}, PatternCase{"[-5]", "6", 0},
        PatternCase{"[1-3-5]", "5", 1}, PatternCase{"[]x", "12", 0},
        // An unterminated class ends at the pattern's end.
        PatternCase{"1[2-", "12", 1}, PatternCase{"1[2-", "1-", 1}, PatternCase{"1[2-", "13", 0},
        // Octets above 0x7F are codes like any other.
        PatternCase{"[\x80-\xff]", "\xfe", 1}, PatternCase{"[\x80-\xff]", "\x7f", 0}));

struct PrefixCase {
    const char *pattern;
    const char *digits;
    int expected;
    const char *out;  // what `out` holds afterwards; it starts as "old"
};

void PrintTo(const PrefixCase &c, std::ostream *os) {
    *os << "pattern \"" << c.pattern << "\" digits \"" << c.digits << "\"";
}

class GetMatchingPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(GetMatchingPrefix, WritesTheMatchedDigits) {
    char out[128] = "old";
    EXPECT_EQ(get_matching_prefix(GetParam().pattern, GetParam().digits, out, sizeof out),
              GetParam().expected);
    EXPECT_STREQ(out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetMatchingPrefix,
    ::testing::Values(PrefixCase{"*xx", "*12", 1, "*12"}, PrefixCase{"*xx", "*1", 0, "old"},
                      // Without wildcards the pattern is a prefix of the number.
                      PrefixCase{"[1-3]", "25", 1, "25"}, PrefixCase{"[4-6]", "25", 0, "old"},
                      PrefixCase{"1x", "123", 0, "old"}, PrefixCase{"0x.", "01", 2, "01"},
                      PrefixCase{"0x.T", "0123", 2, "0123"},
                      // A final "T" reports 2 and leaves `out` alone.
                      PrefixCase{"0xT", "01", 2, "old"}, PrefixCase{"0xT", "012", 0, "old"}));

TEST(GetMatchingPrefixLimits, DigitsThatDoNotFitTheOutputAreNoMatch) {
    LogCapture log;
    char out[4] = "old";
    EXPECT_EQ(get_matching_prefix("xxxx", "1234", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(log.contains(2, "FAILED"));
}

TEST(PatternLimits, AClassBoundBeyondAnIntFailsThePrefixTest) {
    LogCapture log;
    EXPECT_EQ(matched_prefix("[1-2147483647]x", "5"), 1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(matched_prefix("[1-2147483648]x", "5"), 0);
    EXPECT_EQ(matched_prefix("[" + std::string(9000, '9') + "-1]x", "5"), 0);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains(2, "FAILED: dial class bound"));
    // The whole-number test reads classes as characters: no number there.
    EXPECT_EQ(matched_whole("[1-2147483648]", "4"), 1);
}

TEST(PatternLimits, LongPatternsAndDigitsStayInsideTheirTexts) {
    const std::string digits(10000, '7');
    const std::string wildcards(10000, 'x');
    const std::string open_class = "[" + std::string(10000, '-');
    EXPECT_EQ(matched_whole(wildcards, digits), 1);
    EXPECT_EQ(matched_prefix(wildcards, digits), 0);
    EXPECT_EQ(matched_prefix("[" + std::string(9000, '0') + "9-1]x", "5"), 1);
    EXPECT_EQ(matched_whole(open_class, "*"), 1);  // "-" ranges from code 1 up to "-"
    EXPECT_EQ(matched_whole(open_class, "7"), 0);
    EXPECT_EQ(matched_prefix(open_class, "*"), 0);
    char out[16] = "";
    EXPECT_EQ(get_matching_prefix(wildcards, digits, out, sizeof out), 0);
}

}  // namespace
