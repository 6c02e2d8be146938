/*
 * Runs parse_platform_options on hand-built command lines and checks the return value, the filled
 * options and the error text, then checks how root_path maps paths for a given root directory. The
 * ATA_ROOT variable and the root directory outlive a single test, so the tests that change them
 * put them into a known state again before they end.
 */
#include "platform/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

// Builds a main-style argument vector. `pointers` refers to the characters held in `words`, so the
// words must stay unchanged while argv() is in use, and a copy would still point into the
// original.
struct Args {
    std::vector<std::string> words;
    std::vector<char *> pointers;
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string &word : words) pointers.push_back(word.data());
        // The closing null is not counted by argc(): {"ata"} gives argc 1 and two pointers.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char **argv() { return pointers.data(); }
};

TEST(PlatformOptions, ReadsEveryOption) {
    unsetenv("ATA_ROOT");
    // Covers both spellings, the value as a separate word and the value after "=".
    Args args({"ata", "--root", "/tmp/r", "--log-level=2", "--log-target", "syslog"});
    PlatformOptions options;
    std::string error;
    ASSERT_EQ(parse_platform_options(args.argc(), args.argv(), options, error), 0) << error;
    EXPECT_EQ(options.root, "/tmp/r");
    EXPECT_EQ(options.log_level, 2);
    EXPECT_TRUE(options.log_to_syslog);
}

TEST(PlatformOptions, OptionWinsOverEnvironment) {
    setenv("ATA_ROOT", "/tmp/env", 1);
    PlatformOptions from_env, from_option;
    std::string error;
    Args none({"ata"});
    parse_platform_options(none.argc(), none.argv(), from_env, error);
    Args root({"ata", "--root=/tmp/opt"});
    parse_platform_options(root.argc(), root.argv(), from_option, error);
    unsetenv("ATA_ROOT");
    EXPECT_EQ(from_env.root, "/tmp/env");
    EXPECT_EQ(from_option.root, "/tmp/opt");
}

TEST(PlatformOptions, RefusesWrongOptions) {
    for (std::vector<std::string> words :
         std::vector<std::vector<std::string>>{{"ata", "--bogus"},
                                               {"ata", "--root"},
                                               {"ata", "--log-level", "9"},
                                               {"ata", "--log-level", "x"},
                                               {"ata", "--log-target", "file"}}) {
        // Arguments, options and error are new in each round, so a message left by an earlier case
        // cannot satisfy the check for a non-empty error.
        Args args(words);
        PlatformOptions options;
        std::string error;
        EXPECT_EQ(parse_platform_options(args.argc(), args.argv(), options, error), -1)
            << words.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(RootPath, MapsFixedPathsUnderTheRootButNeverProc) {
    set_root_dir("/tmp/board/");
    EXPECT_EQ(root_path("/dev/ttyS0"), "/tmp/board/dev/ttyS0");
    EXPECT_EQ(root_path("/tmp/digit_map"), "/tmp/board/tmp/digit_map");
    EXPECT_EQ(root_path("/proc/12/cmdline"), "/proc/12/cmdline");
    // "/processes" begins with the same letters as "/proc" but is mapped, so the exception has to
    // match a whole path component.
    EXPECT_EQ(root_path("/processes"), "/tmp/board/processes");
    EXPECT_EQ(root_dir(), "/tmp/board");
    // With "/" as root, paths come back unchanged, without a doubled slash, and later tests no
    // longer see the board folder.
    set_root_dir("/");
    EXPECT_EQ(root_path("/dev/ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(root_dir(), "/");
}

}  // namespace
