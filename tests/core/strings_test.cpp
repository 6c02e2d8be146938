/*
 * Checks trimming, 16-bit strings held as octet pairs, a counted comparison and a string hash,
 * mostly by literal inputs and results worked out by hand. The 16-bit tests build their input with
 * one helper that fixes the octet order, so they give the same result on any host. Many inputs
 * hold octets from 0x80 up, because signed and unsigned characters give different answers there.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ChopCase {
    std::string text;
    std::string expected;
    // Tells trimming in place from copying: the result must point this far into the caller's own
    // buffer.
    size_t skipped;  // leading characters skipped
};

void PrintTo(const ChopCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.text);
}

class ChopTest : public ::testing::TestWithParam<ChopCase> {};

TEST_P(ChopTest, TrimsWhiteSpaceInPlace) {
    const ChopCase &c = GetParam();
    // `chop` writes into its argument, so it gets a writable copy with a terminator of its own.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    char *result = chop(buffer.data());
    EXPECT_EQ(std::string(result), c.expected);
    EXPECT_EQ(result, buffer.data() + c.skipped);
    // Trailing white space is overwritten with NUL characters.
    for (size_t i = c.skipped + c.expected.size(); i < c.text.size(); ++i) {
        EXPECT_EQ(buffer[i], '\0') << i;
    }
}

// Octets 0x80..0xFF are no white space in the C locale, and none of them may reach the
// character functions as a negative value (the sanitizer build and glibc's tables show it).
INSTANTIATE_TEST_SUITE_P(Texts, ChopTest,
                         ::testing::Values(ChopCase{"  ab ", "ab", 2}, ChopCase{"ab", "ab", 0},
                                           ChopCase{"", "", 0}, ChopCase{"   ", "", 3},
                                           ChopCase{" \t\r\n\v\f", "", 6},
                                           ChopCase{"\r\nhd 12 \r\n", "hd 12", 2},
                                           ChopCase{"a b", "a b", 0},
                                           ChopCase{"\xA0"
                                                    "ab\xA0",
                                                    "\xA0"
                                                    "ab\xA0",
                                                    0},
                                           ChopCase{" \xFF\x80 ", "\xFF\x80", 1},
                                           ChopCase{"\x85"
                                                    "x\xE9 ",
                                                    "\x85"
                                                    "x\xE9",
                                                    0}));

// 16-bit strings: little-endian units, low octet first.
std::vector<uint8_t> units(std::initializer_list<unsigned> values) {
    std::vector<uint8_t> octets;
    for (unsigned value : values) {
        octets.push_back(static_cast<uint8_t>(value & 0xFF));
        octets.push_back(static_cast<uint8_t>(value >> 8));
    }
    return octets;
}

TEST(Strings16Bit, LengthCountsUnitsUpToTheZeroUnit) {
    EXPECT_EQ(strlen16bit(units({0}).data()), 0);
    // The octets are 00 01 41 00 00 00 42 00. Stopping at the first zero octet would give 0, and
    // looking for two zero octets at any offset would stop at index 3, inside the second unit.
    EXPECT_EQ(strlen16bit(units({0x0100, 0x0041, 0x0000, 0x0042}).data()), 2);  // 00 octets
}

TEST(Strings16Bit, WidenEachOctetToAUnit) {
    uint8_t *wide = strto16bit("A\xE9z");
    ASSERT_NE(wide, nullptr);
    // 0xE9 must widen to E9 00; a sign-extended character would give E9 FF. The terminator is
    // compared as well, so eight octets have to match.
    const std::vector<uint8_t> expected = units({0x41, 0xE9, 0x7A, 0});
    EXPECT_EQ(std::vector<uint8_t>(wide, wide + expected.size()), expected);
    EXPECT_EQ(strlen16bit(wide), 3);
    std::free(wide);
}

TEST(Strings16Bit, CopyAndDuplicateKeepEveryUnit) {
    const std::vector<uint8_t> text = units({0x20AC, 0x00FF, 0x0100, 0});
    // One unit longer than the text and filled with 0xEE, so a write past the terminator shows.
    std::vector<uint8_t> copy(text.size() + 2, 0xEE);
    EXPECT_EQ(strcpy16bit(copy.data(), text.data()), copy.data());
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + text.size()), text);
    EXPECT_EQ(copy[text.size()], 0xEE);  // nothing past the terminator
    uint8_t *dup = strdup16bit(text.data());
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(dup, dup + text.size()), text);
    EXPECT_EQ(strcmp16bit(dup, text.data()), 0);
    std::free(dup);
}

TEST(Strings16Bit, CompareByUnitValue) {
    // 0x0100 is above 0x00FF although its first octet (0x00) is below 0xFF.
    EXPECT_GT(strcmp16bit(units({0x0100, 0}).data(), units({0x00FF, 0}).data()), 0);
    EXPECT_LT(strcmp16bit(units({0x00FF, 0}).data(), units({0x0100, 0}).data()), 0);
    // The shorter string sorts first, since its zero unit is compared with 0x42.
    EXPECT_LT(strcmp16bit(units({0x41, 0}).data(), units({0x41, 0x42, 0}).data()), 0);
    EXPECT_GT(strcmp16bit(units({0x41, 0x42, 0}).data(), units({0x41, 0}).data()), 0);
    EXPECT_EQ(strcmp16bit(units({0}).data(), units({0}).data()), 0);
}

TEST(Qnstrcmp, ComparesCountedStrings) {
    // Unequal lengths decide by themselves and their difference is the result: 4 - 2 = 2, and 2 -
    // 5 = -3 below.
    EXPECT_EQ(qnstrcmp("abcd", 4, "ab", 2), 2);
    EXPECT_EQ(qnstrcmp("ab", 2, "abcde", 5), -3);
    // Two empty strings do not count as equal: with no characters on either side the result is -1,
    // and negative lengths are treated the same way.
    EXPECT_EQ(qnstrcmp("", 0, "", 0), -1);
    EXPECT_EQ(qnstrcmp("a", -3, "b", -3), -1);
    EXPECT_EQ(qnstrcmp("a", 1, "a", 1), 0);
    EXPECT_EQ(qnstrcmp("a", 1, "b", 1), -1);
    EXPECT_EQ(qnstrcmp("ab", 2, "ab", 2), 0);
    EXPECT_EQ(qnstrcmp("ab", 2, "ac", 2), -1);        // last differs
    EXPECT_EQ(qnstrcmp("xbcde", 5, "ybcde", 5), -1);  // first differs
    EXPECT_EQ(qnstrcmp("abXde", 5, "abYde", 5), -1);  // middle differs
    EXPECT_EQ(qnstrcmp("abcde", 5, "abcde", 5), 0);
    // Middle, first and last equal: the characters between first and last decide.
    EXPECT_LT(qnstrcmp("aAcde", 5, "aBcde", 5), 0);
    EXPECT_GT(qnstrcmp("abcZe", 5, "abcAe", 5), 0);
    // As signed characters 0xF0 would be -16 and sort below 0x10.
    EXPECT_GT(qnstrcmp("a\xF0"
                       "c!e",
                       5,
                       "a\x10"
                       "c!e",
                       5),
              0);                                              // octets compare unsigned
    // A negative length counts as 0, so the difference is INT32_MAX - 0; subtracting -10 itself
    // would overflow. The length given is far beyond the one-character text, so it must settle the
    // result without the text being read that far.
    EXPECT_EQ(qnstrcmp("x", INT32_MAX, "y", -10), INT32_MAX);  // no overflow
}

TEST(R5Hash, FollowsTheDefinition) {
    EXPECT_EQ(r5_hash("", 10), 0u);
    EXPECT_EQ(r5_hash("a", 10), 17138u);    // (97*16 + 6) * 11
    EXPECT_EQ(r5_hash("ab", 10), 205832u);  // (17138 + 98*16 + 6) * 11
    // The second argument is an upper limit: hashing ends there or at the NUL, whichever comes
    // first. A limit of 0 or less leaves the start value 0.
    EXPECT_EQ(r5_hash("abc", 2), r5_hash("ab", 9));
    EXPECT_EQ(r5_hash("abc", 0), 0u);
    EXPECT_EQ(r5_hash("abc", -1), 0u);
}

// Each step adds the character times 16 and the character shifted right by 4, then multiplies by
// 11. 0xF1 is -15, whose shift gives -1; a division that truncates would give 0 and a result of
// -2640. Taken as unsigned, 0xFF would hash to 45045.
TEST(R5Hash, TakesCharactersAsSigned) {
    EXPECT_EQ(r5_hash("\xFF", 1), static_cast<uint32_t>(-187));    // (-16 + -1) * 11
    EXPECT_EQ(r5_hash("\x80", 1), static_cast<uint32_t>(-22616));  // (-2048 + -8) * 11
    EXPECT_EQ(r5_hash("\xF1", 1), static_cast<uint32_t>(-2651));   // (-240 + -1) * 11: rounds down
    EXPECT_EQ(r5_hash("\xEF", 1), static_cast<uint32_t>(-3014));   // (-272 + -2) * 11
}

TEST(R5Hash, WrapsOnLongTexts) {
    const std::string text(200, '\x7F');
    uint64_t expected = 0;
    for (char ch : text) {
        (void)ch;
        // Cut to 32 bits at each step, so the 64-bit sum itself cannot overflow. 127 contributes
        // 127 * 16 + 7 = 2039, and the first step gives 22429.
        expected = ((expected + 127 * 16 + 7) * 11) & 0xFFFFFFFFu;
    }
    EXPECT_EQ(r5_hash(text.c_str(), 1000), static_cast<uint32_t>(expected));
}

}  // namespace
