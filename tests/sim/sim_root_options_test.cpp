// ata-sim's command line, and the root it runs under: a temporary root goes at the end, a
// given one never does, and a store that is there keeps its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/config_store.h"
#include "platform/paths.h"
#include "sim/sim_options.h"
#include "sim/sim_root.h"
#include "support/temp_root.h"

namespace {

// Checks how ata-sim reads its options and how SimRoot sets up, keeps or removes the directory
// tree it runs under. The option tests pass word lists through parse(), which builds an argv and
// returns 0, or -1 with the error text filled in. The root tests call create() first, which
// chooses the directory and makes it the process-wide root, and then lay_out(), which fills the
// settings store below it. Because that root and the store connection are shared by the whole
// process, tests that leave a SimRoot alive point them back to the scratch root.
int parse(const std::vector<std::string> &given, SimOptions &options, std::string &error) {
    std::vector<std::string> words{"ata-sim"};
    words.reserve(given.size() + 1);
    for (const std::string &word : given) words.push_back(word);
    // The pointers lead into the strings of words, so words must not grow or be changed in size
    // from here on.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    return parse_sim_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(SimOptionsTest, EveryOptionAndWhatFollowsTheSeparator) {
    SimOptions options;
    std::string error;
    // Values are taken both as the next word and after '='. The first --keep is ata-sim's own; the
    // second stands after "--" and is passed on untouched with the daemon's arguments.
    ASSERT_EQ(parse({"--root", "/tmp/r", "--lines=4", "--script", "s", "--keep", "--audio-dir", "a",
                     "--ata=/x/ata", "--no-colour", "--", "--log-level", "3", "--keep"},
                    options, error),
              0)
        << error;
    EXPECT_EQ(options.root, "/tmp/r");
    EXPECT_EQ(options.lines, 4);
    EXPECT_EQ(options.script, "s");
    EXPECT_TRUE(options.keep);
    EXPECT_EQ(options.audio_dir, "a");
    EXPECT_EQ(options.ata, "/x/ata");
    EXPECT_FALSE(options.colour);
    EXPECT_EQ(options.ata_arguments, (std::vector<std::string>{"--log-level", "3", "--keep"}));
    SimOptions defaults;
    ASSERT_EQ(parse({}, defaults, error), 0);
    EXPECT_EQ(defaults.lines, 1);
    EXPECT_TRUE(defaults.root.empty());
    EXPECT_TRUE(defaults.colour);
}

TEST(SimOptionsTest, WrongOptionsAreNamed) {
    // The range is tested on both sides (0 and 9), and "2x" shows that the whole word has to be a
    // number. An empty value after '=' counts as a missing one.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"--lines", "0"}, "--lines needs 1 to 8"},
        {{"--lines", "9"}, "--lines needs 1 to 8"},
        {{"--lines", "2x"}, "--lines needs 1 to 8"},
        {{"--lines"}, "--lines needs a value"},
        {{"--root"}, "--root needs a value"},
        {{"--script="}, "--script needs a value"},
        {{"--rooted", "x"}, "unknown option '--rooted'"},
        {{"extra"}, "unknown option 'extra'"},
    };
    for (const auto &[words, message] : cases) {
        SimOptions options;
        std::string error;
        EXPECT_EQ(parse(words, options, error), -1) << words[0];
        EXPECT_EQ(error, message) << words[0];
    }
}

class SimRootTest : public ::testing::Test {
  protected:
    TempRoot scratch;  // a fresh store connection and loop; the roots below are ata-sim's
};

TEST_F(SimRootTest, ATemporaryRootGoesAtTheEndUnlessKept) {
    std::string made;
    {
        SimRoot root;
        std::string error;
        ASSERT_TRUE(root.create("", error)) << error;
        made = root.dir();
        EXPECT_TRUE(root.temporary());
        // create() has already switched the process-wide root, which is why the store calls below
        // reach the new directory.
        EXPECT_EQ(root_dir(), made);
        ASSERT_TRUE(root.lay_out(2, {{"A", "1"}}, error)) << error;
        EXPECT_STREQ(getsyscfg("A"), "1");
        // lay_out() stores the number of lines as TELPORT, here 2, besides the defaults it was
        // given.
        EXPECT_STREQ(getsyscfg("TELPORT"), "2");
    }
    // Leaving the block ran the destructor, which removed the directory; after keep() it stays,
    // and the test has to remove it itself.
    EXPECT_FALSE(std::filesystem::exists(made));
    {
        SimRoot root;
        std::string error;
        ASSERT_TRUE(root.create("", error)) << error;
        made = root.dir();
        root.keep();
    }
    EXPECT_TRUE(std::filesystem::exists(made));
    std::filesystem::remove_all(made);
}

TEST_F(SimRootTest, AGivenRootStaysAndItsStoreKeepsItsSettings) {
    const std::string dir = scratch.dir() + "/given";
    {
        SimRoot root;
        std::string error;
        // The trailing slash is dropped: dir() gives back the path without it.
        ASSERT_TRUE(root.create(dir + "/", error)) << error;
        EXPECT_EQ(root.dir(), dir);
        EXPECT_FALSE(root.temporary());
        ASSERT_TRUE(root.lay_out(1, {{"A", "1"}}, error)) << error;
        ASSERT_EQ(setsyscfg("A", "mine"), 0);
        root.keep();  // means nothing for a given root
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/etc/syscfg/syscfg.db"));
    SimRoot again;
    std::string error;
    ASSERT_TRUE(again.create(dir, error)) << error;
    // The store exists by now, so the defaults are skipped as a whole: A stays "mine" and B is not
    // added. TELPORT is written all the same and goes from 1 to 3.
    ASSERT_TRUE(again.lay_out(3, {{"A", "1"}, {"B", "2"}}, error)) << error;
    EXPECT_STREQ(getsyscfg("A"), "mine");
    EXPECT_EQ(getsyscfg("B"), nullptr) << "the defaults are for a root without a store";
    EXPECT_STREQ(getsyscfg("TELPORT"), "3");
    // The SimRoot above is still alive, so the shared root is set back and the store connection
    // closed before the next use of the store.
    set_root_dir(scratch.dir());
    syscfg_close();
}

TEST_F(SimRootTest, TheRealRootAndARootTooLongForItsSocketsAreRefused) {
    // "/tmp/.." shows that the path is resolved before it is compared with the real root.
    for (const char *real : {"/", "//", "/tmp/.."}) {
        SimRoot root;
        std::string error;
        EXPECT_FALSE(root.create(real, error)) << real;
        EXPECT_EQ(error, "the real root cannot hold a simulated board");
    }
    // A refused create() leaves the process-wide root as it was.
    EXPECT_EQ(root_dir(), scratch.dir());
    SimRoot root;
    std::string error;
    // The last name alone has SIM_ROOT_MAX_LENGTH characters, so with the scratch directory in
    // front the path is over the limit.
    EXPECT_FALSE(root.create(scratch.dir() + "/" + std::string(SIM_ROOT_MAX_LENGTH, 'r'), error));
    EXPECT_NE(error.find("socket paths would not fit"), std::string::npos) << error;
    set_root_dir(scratch.dir());
}

}  // namespace
