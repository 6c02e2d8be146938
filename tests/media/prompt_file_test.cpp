// Prompt lookup (language, ".au") and the files that cannot be played: each gets a log line,
// plays nothing and leaves the loop free.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "audio_scenario.h"
#include "media/prompt_names.h"
#include "platform/config_store.h"
#include "sim_prompts.h"
#include "support/log_capture.h"

namespace {

using PromptFileTest = AudioScenario;

// What load_file gives: the bytes, or nothing.
struct Loaded {
    int result;
    Bytes bytes;
};

Loaded load(const char *name, const char *lang) {
    uint8_t *data = nullptr;
    const int result = load_file(name, &data, lang);
    Loaded loaded{result, {}};
    if (result > 0) loaded.bytes.assign(data, data + result);
    std::free(data);
    return loaded;
}

TEST_F(PromptFileTest, TheLanguageFileIsTriedBeforeTheAuFile) {
    const Bytes au = prompt_bytes(100, 1);
    const Bytes english = prompt_bytes(100, 2);
    const Bytes chinese = prompt_bytes(100, 3);
    write_prompt("/usr/au/busy.au", au);
    write_prompt("/usr/au/busy.en_US", english);
    write_prompt("/usr/au/busy.zh_CN", chinese);
    write_prompt("/usr/au/x.y.au", au);
    struct Case {
        const char *name;
        const char *lang;        // given by the caller
        const char *lang_value;  // LANG in the store, null: absent
        Bytes expected;
    };
    const Case cases[] = {
        {"/usr/au/busy", nullptr, nullptr, au},
        {"/usr/au/busy", "", nullptr, au},
        {"/usr/au/busy", nullptr, "en_US", english},
        {"/usr/au/busy", "zh_CN", "en_US", chinese},  // the caller's language wins
        {"/usr/au/busy", "fr_FR", nullptr, au},       // no such file: the ".au" one
        {"/usr/au/busy", nullptr, "fr_FR", au},
        {"/usr/au/x.y", "en_US", nullptr, au},        // a name with a '.' takes ".au" only
        {"/usr/au/busy", "../au/busy", nullptr, au},  // not a language: ignored
        {"/usr/au/busy", nullptr, "en/../en_US", au},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " lang " << (c.lang ? c.lang : "(none)")
                                          << " LANG " << (c.lang_value ? c.lang_value : "-"));
        if (c.lang_value != nullptr)
            setsyscfg(PROMPT_LANG_KEY, c.lang_value);
        else
            unsetsyscfg(PROMPT_LANG_KEY);
        const Loaded loaded = load(c.name, c.lang);
        EXPECT_EQ(loaded.result, static_cast<int>(c.expected.size()));
        EXPECT_EQ(loaded.bytes, c.expected);
    }
}

// Files that cannot be played: a line in the log, nothing opened, and the loop runs on.
TEST_F(PromptFileTest, AFileThatCannotBePlayedIsLoggedAndPlaysNothing) {
    write_prompt("/usr/au/empty.au", {});
    std::filesystem::create_directories(root.path("/usr/au/folder.au"));
    ASSERT_EQ(mkfifo(root.path("/usr/au/pipe.au").c_str(), 0600), 0);
    write_prompt("/usr/au/secret.au", prompt_bytes(100, 1));
    chmod(root.path("/usr/au/secret.au").c_str(), 0);
    const bool root_reads_anything = geteuid() == 0;
    struct Case {
        const char *name;
        const char *line;  // the first line, at level 4
    };
    const Case cases[] = {
        {"/usr/au/missing", "file: /usr/au/missing.au failed!"},
        {"/usr/au/empty", "file: /usr/au/empty.au is empty!"},
        {"/usr/au/folder", "file: /usr/au/folder.au is not a regular file"},
        {"/usr/au/pipe", "file: /usr/au/pipe.au is not a regular file"},
        {"/usr/au/secret", "file: /usr/au/secret.au failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (root_reads_anything && std::string(c.name) == "/usr/au/secret") continue;
        LogCapture log;
        ivr_now(&record(0), c.name, 1);
        run_for(200);
        EXPECT_EQ(log.count(4, c.line), 1);
        EXPECT_EQ(log.count(4, std::string("load file ") + c.name + " failed!"), 1);
        EXPECT_EQ(record(0).data_fd, -1);
        EXPECT_FALSE(pump_running());
        EXPECT_EQ(sim.line(0).opens, 0);
    }
}

TEST(PromptNames, EachReadOutCharacterHasItsPrompt) {
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_EQ(std::string(get_file(c)), std::string("/usr/au/digit/") + c);
    EXPECT_STREQ(get_file('.'), "/usr/au/digit/dot");
    for (const char c : {'\0', 'a', '*', '#', ' ', '\xff'}) EXPECT_EQ(get_file(c), nullptr);
}

// The prompts the build made for the simulated board hold every file the lookup needs.
TEST(BuiltPrompts, EveryPromptAndDigitLoadsInEachLanguage) {
    TempRoot root;
    std::string error;
    ASSERT_TRUE(sim_install_prompts(root.dir(), error)) << error;
    const char *names[] = {PROMPT_BUSY,   PROMPT_NOT_FOUND, PROMPT_LOGIN_FAIL, PROMPT_PASSWD,
                           PROMPT_ENTER,  PROMPT_WRONG_PW,  PROMPT_MUSIC,      PROMPT_DIGIT_DOT,
                           get_file('0'), get_file('9')};
    for (const char *name : names)
        for (const char *lang : {"", "en_US", "zh_CN"}) {
            SCOPED_TRACE(::testing::Message() << name << " " << lang);
            EXPECT_GT(load(name, lang).result, 0);
        }
}

}  // namespace
