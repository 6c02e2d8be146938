// Header lines: what is a name, where the value starts, and which lines are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "group/ui_reader.h"

namespace {

// For a refused line the name still holds what was read before the refusal, and the value is
// empty.
struct AttrCase {
    const char *label;
    std::string line;
    int result;
    std::string name;
    std::string value;
};

class ParseAttrTest : public ::testing::TestWithParam<AttrCase> {};

TEST_P(ParseAttrTest, SplitsNameAndValue) {
    const AttrCase &c = GetParam();
    UiAttribute attr;
    // Filling the structure first proves that parse_attr writes the terminators itself and does
    // not rely on a cleared target.
    std::memset(&attr, 'X', sizeof attr);
    EXPECT_EQ(parse_attr(c.line.c_str(), &attr), c.result);
    ASSERT_EQ(attr.name[UI_NAME_LEN], '\0');
    ASSERT_EQ(attr.value[UI_VALUE_SIZE - 1], '\0');
    EXPECT_EQ(std::string(attr.name), c.name);
    EXPECT_EQ(std::string(attr.value), c.value);
}

// 32 characters is the longest name that fits; 40 goes beyond it.
const std::string name32(32, 'n');
const std::string name40(40, 'n');

// A name ends at a colon, or at another character followed by a blank: "x. z" passes, while in
// "bad.line" the dot is followed by "l" and the line is refused. With 33 letters the last one
// stands where the separator should be and is followed by a colon, so that line fails too. Octets
// above 127 are no name characters, which leaves the name empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseAttrTest,
    ::testing::Values(
        AttrCase{"well_formed", "num: 1234", 0, "num", "1234"},
        AttrCase{"name_characters", "Content-Length_2 x: 5", 0, "Content-Length_2 x", "5"},
        // The value starts two characters after the name, whatever they are.
        AttrCase{"no_space_after_colon", "num:123", 0, "num", "23"},
        AttrCase{"server_ack", "action:Ack", 0, "action", "ck"},
        AttrCase{"spaces_before_colon", "num  : 5", 0, "num  ", "5"},
        AttrCase{"space_after_other_character", "x. z", 0, "x", "z"},
        AttrCase{"no_trimming", "num:  7 ", 0, "num", " 7 "},
        AttrCase{"empty_name", ": value", 0, "", "value"},
        AttrCase{"colon_ends_the_line", "num:", 0, "num", ""},
        AttrCase{"colon_and_space_end_the_line", "num: ", 0, "num", ""},
        AttrCase{"value_cut_at_127", "v: " + std::string(300, '7'), 0, "v", std::string(127, '7')},
        AttrCase{"name_of_32", name32 + ": v", 0, name32, "v"},
        AttrCase{"bad_separator", "bad.line", -1, "bad", ""},
        AttrCase{"ends_after_name", "name", -1, "name", ""}, AttrCase{"empty_line", "", -1, "", ""},
        AttrCase{"name_of_33", name32 + "n: v", -1, name32, ""},
        AttrCase{"name_of_40", name40 + ": v", -1, name32, ""},
        AttrCase{"high_octets", "\xe9t\xe9: 1", -1, "", ""}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// A null line and a null target are refused separately, each with the other argument valid.
TEST(ParseAttr, RefusesNullArguments) {
    UiAttribute attr{};
    EXPECT_EQ(parse_attr(nullptr, &attr), -1);
    EXPECT_EQ(parse_attr("num: 1", nullptr), -1);
}

}  // namespace
