// The log's lines on standard error: prefix, threshold, "%m", and one line feed per line.
#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Everything written to standard error while `write` runs, with the threshold at 4.
template <typename Write>
std::string stderr_of(Write write) {
    // Anything still buffered goes to the real standard error first, so it cannot turn up in the
    // capture.
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    // The duplicate keeps the original standard error open while descriptor 2 points at the
    // temporary file; without it there would be nothing to restore.
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    const int saved_threshold = log_threshold();
    log_set_threshold(4);
    write();
    // This flush must come before descriptor 2 is restored, or buffered text would miss the
    // capture.
    std::fflush(stderr);
    log_set_threshold(saved_threshold);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // The redirected descriptor shares its file offset with `capture`, so the writes have left the
    // position at their end.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// Splits at line feeds and marks an unfinished last line: "a\nb" gives "a" and "b<no line feed>",
// and empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line feed>");
    return lines;
}

bool ends_with(const std::string &text, const std::string &tail) {
    // The size test comes first because the unsigned subtraction would wrap if `text` were shorter
    // than `tail`.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(LogLines, EachMessageIsOneLineWhetherOrNotItEndsWithALineFeed) {
    const std::string text = stderr_of([] {
        ATA_LOG(4, "plain %d", 1);
        ATA_LOG(4, "with its own line feed %d\n", 2);
        ATA_LOG(2, "FAILED: last");
    });
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    // The messages are logged inside a lambda, so the function name in the prefix is operator().
    // The line number after the colon is left unchecked, so edits above do not break the test.
    EXPECT_NE(lines[0].find("[4] operator()(log_test.cpp:"), std::string::npos) << lines[0];
    EXPECT_TRUE(ends_with(lines[0], "): plain 1")) << lines[0];
    EXPECT_TRUE(ends_with(lines[1], ": with its own line feed 2")) << lines[1];
    EXPECT_NE(lines[2].find("[2] "), std::string::npos) << lines[2];
    EXPECT_TRUE(ends_with(lines[2], "): FAILED: last")) << lines[2];
}

TEST(LogLines, SourceFilesAreNamedByTheirBaseName) {
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/home/x/src/voip/agent_send.cpp", "agent_send.cpp"},
        {"src/voip/agent_send.cpp", "agent_send.cpp"},
        {"agent_send.cpp", "agent_send.cpp"},
        {"src/voip/", ""},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_STREQ(source_base_name(c.path), c.name) << c.path;
}

TEST(LogLines, LinesAboveTheThresholdAreDropped) {
    const std::string text = stderr_of([] {
        // Replaces the 4 set by stderr_of, which puts the earlier threshold back afterwards. Level
        // 3 is then dropped, while level 2, equal to the threshold, is kept.
        log_set_threshold(2);
        ATA_LOG(3, "CHECK POINT: dropped");
        ATA_LOG(2, "FAILED: kept");
    });
    EXPECT_EQ(lines_of(text).size(), 1u) << text;
    EXPECT_NE(text.find("FAILED: kept"), std::string::npos);
}

TEST(LogLines, PercentMShowsTheCallersErrno) {
    const std::string text = stderr_of([] {
        errno = ENOENT;
        ATA_LOG(1, "SYS ERROR: %m");
        EXPECT_EQ(errno, ENOENT) << "the log keeps the caller's errno";
    });
    EXPECT_NE(text.find("SYS ERROR: No such file or directory\n"), std::string::npos) << text;
}

}  // namespace
