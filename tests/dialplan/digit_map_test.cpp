// The digit map: converting map text, loading the file, and combining it with a plan.
#include "dialplan/digit_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

// Drives the digit map through its stages: parse_dial_plan turns map text into a plan in the
// caller's buffer, load_digit_map does so with /tmp/digit_map and keeps the result in
// digit_map_state(), and use_load_digit_map and get_digit_map work from that kept state. The state
// outlives a single test, so the loading fixtures reset it before and after. Files are laid out
// below a TempRoot, and complaints are read back from a LogCapture, where failed_lines counts the
// level 2 lines holding "FAILED". A cut map is expected to log one such line, however many map
// lines are lost with it.
int failed_lines(const LogCapture &log) {
    int n = 0;
    for (const LoggedLine &line : log.lines())
        if (line.level == 2 && line.message.find("FAILED") != std::string::npos) ++n;
    return n;
}

std::string repeat(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

struct MapCase {
    const char *text;
    const char *plan;
};

// GoogleTest finds this by the argument's namespace; without it a failing case would be shown as
// the raw bytes of two pointers.
void PrintTo(const MapCase &c, std::ostream *os) {
    *os << "map \"" << c.text << "\"";
}

class ParseDialPlan : public ::testing::TestWithParam<MapCase> {};

TEST_P(ParseDialPlan, ConvertsEachLine) {
    char out[DIGIT_MAP_SIZE];
    // Filled with a visible character so that a missing terminator shows up: for the empty map,
    // parse_dial_plan has to write the "\0" itself.
    std::memset(out, '#', sizeof out);
    const int length = parse_dial_plan(GetParam().text, out);
    EXPECT_STREQ(out, GetParam().plan);
    EXPECT_EQ(length, static_cast<int>(std::strlen(GetParam().plan)));
}

// A line "prefix, count" becomes the prefix, count times "x", and ":|". "13" gets a "0" in front,
// while "010" already starts with one and keeps it. Base 0 makes "010" octal, so 8, and stops "08"
// at the "8", which leaves a count of 0. A carriage return is ignored behind a count but copied on
// a line without a comma.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDialPlan,
    ::testing::Values(MapCase{"13, 9", "013xxxxxxxxx:|"}, MapCase{"010, 8", "010xxxxxxxx:|"},
                      MapCase{"*xx:star_cmd|", "*xx:star_cmd|"},
                      MapCase{"13, 9\n010, 8\n*xx:star_cmd|",
                              "013xxxxxxxxx:|010xxxxxxxx:|*xx:star_cmd|"},
                      MapCase{"13, 9\n", "013xxxxxxxxx:|"}, MapCase{"", ""},
                      // The prefix: after leading white space, up to the first blank or the comma.
                      MapCase{"  13 ,2", "013xx:|"}, MapCase{"\t13 9, 2", "013xx:|"},
                      MapCase{", 2", "0xx:|"},
                      // The count: base 0, white space in front, anything after it ignored.
                      MapCase{"13,0x3", "013xxx:|"}, MapCase{"13, 010", "013xxxxxxxx:|"},
                      MapCase{"13, 2\r", "013xx:|"}, MapCase{"13, 08", "013:|"},
                      MapCase{"13, 0x", "013:|"}, MapCase{"13,", "013:|"},
                      // The count never comes from the next line.
                      MapCase{"13,\n5", "013:|5"},
                      // Lines without a comma are copied as they are, white space and all.
                      MapCase{" 110 \n", " 110 "}, MapCase{"abc\r\n5, 1", "abc\r05x:|"}));

TEST(ParseDialPlanLimits, ALineThatDoesNotFitIsDroppedWithTheRest) {
    LogCapture log;
    char out[DIGIT_MAP_SIZE];
    // "1, 8187" converts to 8191 characters; the next rule no longer fits.
    EXPECT_EQ(parse_dial_plan("1, 8187\n2, 1\n3, 1", out), 8191);
    // "0" and "1", 8187 times "x" and ":|" make 2 + 8187 + 2 = 8191 characters, which leaves room
    // for the terminator alone.
    EXPECT_EQ(std::string(out), "01" + std::string(8187, 'x') + ":|");
    EXPECT_EQ(failed_lines(log), 1);
}

TEST(ParseDialPlanLimits, TheMapHoldsExactly8191Characters) {
    char out[DIGIT_MAP_SIZE];
    const std::string fits(DIGIT_MAP_SIZE - 1, '|');
    EXPECT_EQ(parse_dial_plan(fits.c_str(), out), static_cast<int>(DIGIT_MAP_SIZE - 1));
    // One character too many on a single line: there is no earlier whole line to fall back on, so
    // the result is empty, not the first 8191 characters.
    const std::string one_more(DIGIT_MAP_SIZE, '|');
    EXPECT_EQ(parse_dial_plan(one_more.c_str(), out), 0);
    EXPECT_STREQ(out, "");
}

TEST(ParseDialPlanLimits, ACountOutOfRangeEndsTheMapThere) {
    LogCapture log;
    char out[DIGIT_MAP_SIZE];
    for (const char *text : {"1, 1\n13, 4294967295\n2, 1", "1, 1\n13, 0xffffffffffffffffffff\n2, 1",
                             "1, 1\n13, -1\n2, 1"}) {
        log.clear();
        EXPECT_EQ(parse_dial_plan(text, out), 5) << text;
        EXPECT_STREQ(out, "01x:|");
        EXPECT_EQ(failed_lines(log), 1) << text;
        EXPECT_TRUE(log.contains(2, "FAILED: digit map count")) << text;
    }
    // In range but larger than the map: the map ends there too.
    log.clear();
    // The count itself is accepted here, so the message is the one about length. Adding the prefix
    // and ":|" to this count would already pass the range of a 32-bit int.
    EXPECT_EQ(parse_dial_plan("1, 1\n13, 2147483647\n2, 1", out), 5);
    EXPECT_EQ(log.count(2, "FAILED: digit map longer than 8191 characters, cut before line 2"), 1);
    EXPECT_EQ(failed_lines(log), 1);
    // The same length as above for another reason: this is "013:|", a rule with no "x" at all.
    EXPECT_EQ(parse_dial_plan("13, -0", out), 5);  // minus zero is zero
}

TEST(ParseDialPlanLimits, AHundredKilobyteMapWithTenKilobyteLines) {
    LogCapture log;
    // The blanks stand behind the count, where they are ignored, so 10 KB of text shrinks to a
    // rule of 14 characters. The limit applies to the converted map, not to its source.
    const std::string long_line = "13, 9" + std::string(10 * 1024, ' ') + "\n";
    const std::string map =
        "010, 8\n" + repeat(long_line, 10) + repeat(std::string(10 * 1024, '7') + "\n", 1);
    ASSERT_GT(map.size(), 100u * 1024u);
    char out[DIGIT_MAP_SIZE];
    parse_dial_plan(map.c_str(), out);
    // The long "13, 9" lines convert to short rules; the 10 KB line without a comma does not fit.
    EXPECT_EQ(std::string(out), "010xxxxxxxx:|" + repeat("013xxxxxxxxx:|", 10));
    EXPECT_EQ(failed_lines(log), 1);
}

class LoadDigitMap : public ::testing::Test {
  protected:
    void SetUp() override { reset_digit_map(); }
    void TearDown() override { reset_digit_map(); }
    TempRoot root;
    LogCapture log;
};

TEST_F(LoadDigitMap, AMissingFileGivesNoMapSilently) {
    load_digit_map();
    EXPECT_EQ(digit_map_state().digit_map_loaded, 0);
    EXPECT_STREQ(digit_map_state().d_plan_b, "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LoadDigitMap, AnEmptyFileIsReported) {
    root.write_file("/tmp/digit_map", "");
    load_digit_map();
    EXPECT_EQ(digit_map_state().digit_map_loaded, 0);
    // Level 4 and no "FAILED": an empty file is milder than a refused one, yet says more than a
    // missing file, which logs nothing.
    EXPECT_EQ(log.count(4, "No digit map loaded!"), 1);
}

// "/tmp" is a folder every local user may write: the map is believed only when no other user
// could have put it there or changed it.
struct RefusedMapCase {
    const char *name;
    // A plain function pointer, so the lambdas can capture nothing. An ASSERT in one of them
    // leaves only that lambda; the failure is recorded and the round goes on.
    void (*make)(const TempRoot &root);  // lays out /tmp/digit_map (folders made already)
    // The text expected after "refused: " in the log line.
    const char *why;
};

// Apart from the folder and the pipe, the content is a valid map, so only the kind of file or its
// mode can be the reason for refusal. The pipe has no writer: an ordinary blocking open for
// reading would hang there.
const RefusedMapCase REFUSED_MAPS[] = {
    {"a folder", [](const TempRoot &root) { root.write_file("/tmp/digit_map/inside", ""); },
     "not a regular file"},
    {"a link to a good map",
     [](const TempRoot &root) {
         root.write_file("/tmp/elsewhere", "13, 9\n");
         ASSERT_EQ(
             symlink(root.path("/tmp/elsewhere").c_str(), root.path("/tmp/digit_map").c_str()), 0);
     },
     "not a regular file"},
    {"a named pipe",
     [](const TempRoot &root) { ASSERT_EQ(mkfifo(root.path("/tmp/digit_map").c_str(), 0600), 0); },
     "not a regular file"},
    {"writable by others",
     [](const TempRoot &root) {
         root.write_file("/tmp/digit_map", "13, 9\n");
         // Set explicitly, because the umask usually strips these write bits when a file is
         // created.
         ASSERT_EQ(chmod(root.path("/tmp/digit_map").c_str(), 0666), 0);
     },
     "writable by others"},
};

TEST_F(LoadDigitMap, AMapAnotherUserCouldHaveMadeOrChangedIsRefusedWithOneLine) {
    // Makes the /tmp folder under the root; symlink and mkfifo create no parent folders.
    root.write_file("/tmp/.keep", "");
    for (const RefusedMapCase &c : REFUSED_MAPS) {
        SCOPED_TRACE(c.name);
        // The round before may have left a folder with a file in it, which a plain remove would
        // not delete. A link is removed itself, not followed to its target.
        std::filesystem::remove_all(root.path("/tmp/digit_map"));
        reset_digit_map();
        log.clear();
        c.make(root);
        load_digit_map();
        EXPECT_EQ(digit_map_state().digit_map_loaded, 0);
        EXPECT_STREQ(digit_map_state().d_plan_b, "");
        // The refusal stands alone: no "No digit map loaded!" may follow it.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(2, "FAILED: " + root.path("/tmp/digit_map") + " refused: " + c.why), 1);
    }
}

TEST_F(LoadDigitMap, AStrangersMapIsRefused) {
    root.write_file("/tmp/digit_map", "13, 9\n");
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_EQ(chown(root.path("/tmp/digit_map").c_str(), 65534, 65534), 0);
    load_digit_map();
    EXPECT_EQ(digit_map_state().digit_map_loaded, 0);
    EXPECT_EQ(
        log.count(2, "FAILED: " + root.path("/tmp/digit_map") + " refused: owned by another user"),
        1);
}

TEST_F(LoadDigitMap, TheFileBecomesThePlan) {
    // The last line has no line feed; the end of the text ends it just as well.
    root.write_file("/tmp/digit_map", "13, 9\n010, 8\n*xx:star_cmd|");
    load_digit_map();
    EXPECT_EQ(digit_map_state().digit_map_loaded, 1);
    EXPECT_STREQ(digit_map_state().d_plan_b, "013xxxxxxxxx:|010xxxxxxxx:|*xx:star_cmd|");
}

TEST_F(LoadDigitMap, OfALongerFileOnlyWholeLinesOfTheFirst4095BytesCount) {
    // 682 lines of 6 bytes fill 4092 bytes; the read cuts the next line after "12,".
    root.write_file("/tmp/digit_map", repeat("12, 1\n", 700));
    load_digit_map();
    // Converted like a whole line, the remaining "12," would have become "012:|", a rule that is
    // not in the file.
    EXPECT_EQ(std::string(digit_map_state().d_plan_b), repeat("012x:|", 682));
    EXPECT_EQ(failed_lines(log), 1);
}

TEST_F(LoadDigitMap, AFileOfExactly4095BytesIsReadWhole) {
    // 4092 + 3 = 4095 bytes. "777" has no line feed but is complete because the file ends there,
    // so the loader has to tell the end of the file from a cut.
    root.write_file("/tmp/digit_map", repeat("12, 1\n", 682) + "777");
    load_digit_map();
    EXPECT_EQ(std::string(digit_map_state().d_plan_b), repeat("012x:|", 682) + "777");
    EXPECT_EQ(failed_lines(log), 0);
}

TEST_F(LoadDigitMap, ALineWhoseFeedIsTheFirstByteBeyondTheLimitIsWhole) {
    // The 4095 bytes end with "777"; its line feed is byte 4096, the lines after it are lost.
    root.write_file("/tmp/digit_map", repeat("12, 1\n", 682) + "777\n5, 1\n");
    load_digit_map();
    EXPECT_EQ(std::string(digit_map_state().d_plan_b), repeat("012x:|", 682) + "777");
    // This line is for the lost "5, 1"; "777" was kept.
    EXPECT_EQ(failed_lines(log), 1);
}

TEST_F(LoadDigitMap, AHundredKilobyteFileWithTenKilobyteLines) {
    // Only whole lines of the first 4095 bytes count: the first 10 KB line is cut, so dropped.
    root.write_file("/tmp/digit_map", "13, 9\n" + repeat(std::string(10 * 1024, '5') + "\n", 10));
    load_digit_map();
    EXPECT_EQ(digit_map_state().digit_map_loaded, 1);
    EXPECT_STREQ(digit_map_state().d_plan_b, "013xxxxxxxxx:|");
    EXPECT_EQ(failed_lines(log), 1);

    log.clear();
    root.write_file("/tmp/digit_map", repeat("13, 9" + std::string(10 * 1024, ' ') + "\n", 10));
    // No reset since the first load, so this one also has to replace the plan kept from it.
    load_digit_map();
    // The first line alone is longer than 4095 bytes, so no whole line is left. The map still
    // counts as loaded: the flag does not promise that the plan holds any rule.
    EXPECT_EQ(digit_map_state().digit_map_loaded, 1);
    EXPECT_STREQ(digit_map_state().d_plan_b, "");
    EXPECT_EQ(failed_lines(log), 1);
}

struct UseCase {
    const char *setting;  // null: absent
    bool map_loaded;
    int expected;
};

// The null check comes first because a std::string must not be built from a null pointer.
void PrintTo(const UseCase &c, std::ostream *os) {
    *os << "USE_LOADED_DIGIT_MAP "
        << (c.setting != nullptr ? ::testing::PrintToString(std::string(c.setting)) : "absent")
        << (c.map_loaded ? ", map loaded" : ", no map");
}

class UseLoadDigitMap : public ::testing::TestWithParam<UseCase> {
  protected:
    void SetUp() override { reset_digit_map(); }
    void TearDown() override { reset_digit_map(); }
    TempRoot root;
};

TEST_P(UseLoadDigitMap, NeedsTheSettingAndALoadedMap) {
    // The absent case depends on no "1" being left over from an earlier case.
    if (GetParam().setting != nullptr) setsyscfg("USE_LOADED_DIGIT_MAP", GetParam().setting);
    if (GetParam().map_loaded) {
        root.write_file("/tmp/digit_map", "13, 9");
        load_digit_map();
    }
    EXPECT_EQ(use_load_digit_map(), GetParam().expected);
}

// "11" shows that the whole value has to be "1", not just its first character.
INSTANTIATE_TEST_SUITE_P(Table, UseLoadDigitMap,
                         ::testing::Values(UseCase{"1", true, 1}, UseCase{"1", false, 0},
                                           UseCase{nullptr, true, 0}, UseCase{"0", true, 0},
                                           UseCase{"11", true, 0}, UseCase{"", true, 0}));

// Takes over the fixture's set-up and members only; the tests of LoadDigitMap are not run again
// under this name.
class GetDigitMap : public LoadDigitMap {};

TEST_F(GetDigitMap, PutsTheMapInFrontOfThePlan) {
    root.write_file("/tmp/digit_map", "13, 9");
    load_digit_map();
    char out[DIGIT_MAP_SIZE];
    get_digit_map(out, "*xx:star_cmd|");
    EXPECT_STREQ(out, "013xxxxxxxxx:|*xx:star_cmd|");
}

TEST_F(GetDigitMap, APlanThatDoesNotFitBehindTheMapIsCutAfterAWholeRule) {
    root.write_file("/tmp/digit_map", "1, 8150");  // 8154 characters: 37 left
    load_digit_map();
    char out[DIGIT_MAP_SIZE];
    // The first two rules take 13 + 5 = 18 of the 37 characters. The third needs 22 and only 19
    // are left, so it is dropped whole rather than cut inside its digits.
    get_digit_map(out, "*xx:star_cmd|0x.:|12345678901234567890:|");
    EXPECT_EQ(std::string(out), std::string(digit_map_state().d_plan_b) + "*xx:star_cmd|0x.:|");
    EXPECT_EQ(failed_lines(log), 1);
}

}  // namespace
