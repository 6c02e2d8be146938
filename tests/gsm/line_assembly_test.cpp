/*
 * Checks how serial reads of varying size become the lines handed to the parser. The tests pass
 * their reads to an assemble helper, which feeds them in order to a LineAssembler and gathers the
 * resulting lines through the collect callback. A line ends at its line feed, which is removed,
 * while carriage returns stay in the text. Unfinished text waits in the assembler between reads,
 * so an assembler is reset before its first read.
 */
#include "gsm/line_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::string>;

// The context is the Lines vector given to the feed call. Each line is copied into a string, so
// the results do not depend on the buffer behind the pointer.
void collect(void *context, char *line) {
    static_cast<Lines *>(context)->emplace_back(line);
}

// Feeds each chunk as one read; the lines that reached the parser.
Lines assemble(const std::vector<std::string> &reads, LineAssembler &assembler) {
    Lines lines;
    for (const std::string &chunk : reads)
        line_assembler_feed(&assembler, chunk.data(), chunk.size(), collect, &lines);
    return lines;
}

// Starts from a freshly reset assembler, so no pending text carries over from one case to the
// next.
Lines assemble(const std::vector<std::string> &reads) {
    LineAssembler assembler;
    line_assembler_reset(&assembler);
    return assemble(reads, assembler);
}

struct AssemblyCase {
    const char *name;
    std::vector<std::string> reads;
    Lines lines;
};

TEST(LineAssembly, ReadsBecomeLinesWithTheirCarriageReturns) {
    const AssemblyCase cases[] = {
        {"response split over two reads", {"+CS", "Q: 20,0\r\n"}, {"+CSQ: 20,0\r"}},
        {"empty line and final result", {"\r\nOK\r\n"}, {"\r", "OK\r"}},
        {"a lone line feed is an empty line", {"\n"}, {""}},
        {"several lines in one read",
         {"AT+CSQ\r\r\n+CSQ: 5,99\r\n\r\nOK\r\n"},
         {"AT+CSQ\r\r", "+CSQ: 5,99\r", "\r", "OK\r"}},
        {"the prompt stays pending and joins the next line",
         {"AT+CMGS=18\r> ", "0011\r\n"},
         {"AT+CMGS=18\r> 0011\r"}},
        {"text without a line feed is not handed over", {"OK\r"}, {}},
        {"one byte per read", {"O", "K", "\r", "\n"}, {"OK\r"}},
    };
    for (const AssemblyCase &c : cases) EXPECT_EQ(assemble(c.reads), c.lines) << c.name;
}

TEST(LineAssembly, LongPduLineReachesTheParserWhole) {
    const std::string pdu(700, 'A');
    // Cut into reads as a serial port delivers them.
    const Lines lines =
        assemble({pdu.substr(0, 255), pdu.substr(255, 300), pdu.substr(555) + "\r\n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], pdu + "\r");
}

TEST(LineAssembly, PendingTextIsNeverOverwritten) {
    // Two partial reads of 300 characters each: both are kept, in order.
    const std::string first(300, 'a');
    const std::string second(300, 'b');
    EXPECT_EQ(assemble({first, second, "\r\n"}), Lines{first + second + "\r"});
}

TEST(LineAssembly, OverlongLineKeepsItsFirstCharactersWithOneLogLine) {
    LogCapture log;
    LineAssembler assembler;
    line_assembler_reset(&assembler);
    // The text is 500 characters over the limit and split at 800, so the limit is passed during
    // the second read. The surplus goes together with the carriage return, which is why the
    // expected first line has none.
    const std::string text(TTY_LINE_MAX + 500, 'x');
    const Lines lines = assemble({text.substr(0, 800), text.substr(800) + "\r\nOK\r\n"}, assembler);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], text.substr(0, TTY_LINE_MAX));
    EXPECT_EQ(lines[1], "OK\r");  // the next line is whole again
    int dropped = 0;
    for (const LoggedLine &line : log.lines())
        if (line.level == 2 && line.message.find("longer than 1024") != std::string::npos)
            ++dropped;
    EXPECT_EQ(dropped, 1);
}

}  // namespace
