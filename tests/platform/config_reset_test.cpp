// syscfg_reset and the factory defaults file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config_file_layer.h"
#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr const char *DEFAULTS = "/etc/syscfg/defaults";

TEST(ConfigReset, ReplacesEveryKeyWithTheDefaults) {
    TempRoot root;
    root.write_file(DEFAULTS, "TELPORT=4\nADMIN_PASSWORD=admin\n");
    ASSERT_EQ(setsyscfg("TELPORT", "2"), 0);
    // This key is not in the defaults, so the reset has to remove it, not just overwrite the
    // others.
    ASSERT_EQ(setsyscfg("STATUS_LINE0", "REGISTERED"), 0);

    ASSERT_EQ(syscfg_reset(), 0);
    EXPECT_EQ(syscfg_list(""), (Settings{{"ADMIN_PASSWORD", "admin"}, {"TELPORT", "4"}}));
    // Closing makes the next read open the store again, so the value must come from its files and
    // not from memory.
    syscfg_close();
    EXPECT_STREQ(getsyscfg("TELPORT"), "4") << "the reset is stored";
}

TEST(ConfigReset, RewritesOnlyWhatDiffersFromTheDefaults) {
    TempRoot root;
    // Made before the first store call, since only a store opened after it writes through the
    // layer.
    StoreFileLayer files;
    ASSERT_TRUE(files.installed());
    root.write_file(DEFAULTS, "TELPORT=4\nADMIN_PASSWORD=admin\n");
    ASSERT_EQ(syscfg_reset(), 0);
    // The first reset fills an empty store and may write; the second finds nothing to change and
    // must leave this count as it is.
    const int at_defaults = files.writes();
    ASSERT_EQ(syscfg_reset(), 0);
    EXPECT_EQ(files.writes(), at_defaults) << "a store at its defaults is not written";

    // One key with another value and one key too many: both kinds of difference have to be put
    // right.
    ASSERT_EQ(setsyscfg("TELPORT", "2"), 0);
    ASSERT_EQ(setsyscfg("EXTRA", "x"), 0);
    const int changed = files.writes();
    ASSERT_EQ(syscfg_reset(), 0);
    EXPECT_GT(files.writes(), changed);
    EXPECT_EQ(syscfg_list(""), (Settings{{"ADMIN_PASSWORD", "admin"}, {"TELPORT", "4"}}));
}

TEST(ConfigReset, ReadsTheLinesOfTheDefaultsFile) {
    TempRoot root;
    // 5005 characters in all, to go beyond the longest line accepted.
    const std::string too_long = "LONG=" + std::string(5000, 'v');
    // The length 8 is given for the NUL line because a plain literal would end at its zero byte.
    // The last line has no line feed and must still be read.
    const std::string content =
        "# factory settings\n"
        "\n"
        "   \t\n"
        "PLAIN=1\n"
        "EMPTY=\n"
        "EQUALS=a=b\n"
        "SPACES= kept as they are \n"
        "CRLF=dos\r\n"
        "TWICE=first\n"
        "TWICE=second\n"
        "no equals sign\n"              // bad
        "=no key\n"                     // bad
        "BAD KEY=1\n"                   // bad
        "@version=9\n"                  // bad: the platform's key
        + too_long + "\n"               // bad
        + std::string("NUL=a\0b\n", 8)  // bad
        +
        "#HASH=comment\n"
        "LAST=no line feed";
    root.write_file(DEFAULTS, content);
    LogCapture log;
    ASSERT_EQ(syscfg_reset(), 0);

    // The list comes in key order, not file order. Only the carriage return of CRLF is dropped,
    // spaces in a value stay, and the later TWICE wins.
    const Settings expected{{"CRLF", "dos"},    {"EMPTY", ""},
                            {"EQUALS", "a=b"},  {"LAST", "no line feed"},
                            {"PLAIN", "1"},     {"SPACES", " kept as they are "},
                            {"TWICE", "second"}};
    EXPECT_EQ(syscfg_list(""), expected);
    int skipped = 0;
    for (const LoggedLine &line : log.lines())
        if (line.level == 2 && line.message.starts_with("FAILED: ")) ++skipped;
    // One line for each of the six entries marked bad; comments and blank lines are passed over
    // without one.
    EXPECT_EQ(skipped, 6);
    EXPECT_TRUE(log.contains(2, "defaults line 11 skipped: \"no equals sign\""));
}

TEST(ConfigReset, WithoutDefaultsFileLeavesTheStoreAsItWas) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("ADMIN_PASSWORD", "secret"), 0);
    LogCapture log;
    EXPECT_EQ(syscfg_reset(), -1);
    EXPECT_TRUE(log.contains(1, "SYS ERROR: cannot open " + root.path(DEFAULTS)));
    EXPECT_STREQ(getsyscfg("ADMIN_PASSWORD"), "secret");
}

// An empty file is a valid list of no defaults, so the reset succeeds and removes every key,
// whereas a missing file makes it fail and change nothing.
TEST(ConfigReset, EmptyDefaultsFileEmptiesTheStore) {
    TempRoot root;
    root.write_file(DEFAULTS, "");
    ASSERT_EQ(setsyscfg("KEY", "1"), 0);
    ASSERT_EQ(syscfg_reset(), 0);
    EXPECT_EQ(syscfg_list(""), Settings{});
}

}  // namespace
