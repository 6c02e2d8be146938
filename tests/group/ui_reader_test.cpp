// The buffered reader over a received datagram: octets, lines and blocks, and how each one
// goes on into the next datagram on the socket when the buffer runs out.
#include "group/ui_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "udp_loopback.h"

using namespace std::string_literals;

namespace {

// Checks reading from a connection whose buffer is filled by one datagram and refilled from a
// socket. The fixture holds the loopback link and the connection. A test first loads a datagram
// into the buffer, then may queue others that stay at the socket until a read runs out of buffered
// octets, so the order of load and queue decides what comes from where. The line cases run from a
// table, each calling the line reader repeatedly on one datagram until it gives null.
class UiReaderTest : public ::testing::Test {
  protected:
    // Sends `datagram` and receives it into the connection, as the owner does.
    void load(const std::string &datagram) {
        link.send(datagram);
        ASSERT_EQ(link.receive(&conn), static_cast<int>(datagram.size()));
    }
    // Sends a further datagram and makes sure that it waits at the socket.
    void queue(const std::string &datagram) {
        link.send(datagram);
        ASSERT_TRUE(link.datagram_waiting());
    }

    UdpLoopback link;
    UiConnection conn{};
};

TEST_F(UiReaderTest, ReadcharGivesEveryOctetValueThenMinusOne) {
    // The s suffix keeps the leading zero octet, at which a plain C string would end. 0xff must
    // come back as 255, since as a signed char it would look like the -1 that means no data.
    load("\x00\x7f\x80\xff"s);
    EXPECT_EQ(conn_readchar(&conn), 0x00);
    EXPECT_EQ(conn_readchar(&conn), 0x7f);
    EXPECT_EQ(conn_readchar(&conn), 0x80);
    EXPECT_EQ(conn_readchar(&conn), 0xff);
    EXPECT_EQ(conn_readchar(&conn), -1);
    // The failed refill leaves the count at 0, not below it.
    EXPECT_EQ(conn.count, 0);
}

TEST_F(UiReaderTest, ReadcharRefillsTheClearedBufferFromTheSocket) {
    load("abcdef");
    for (int i = 0; i < 6; ++i) conn_readchar(&conn);
    // Six reads have emptied the buffer, so the seventh must go to the socket.
    queue("xy");
    EXPECT_EQ(conn_readchar(&conn), 'x');
    EXPECT_EQ(conn.count, 1);
    // This looks at the buffer from its start, not from the cursor: the four zeros stand where
    // "cdef" was, so nothing old survives the refill.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(conn.buffer), 6), "xy\0\0\0\0"s);
    EXPECT_EQ(conn_readchar(&conn), 'y');
    EXPECT_EQ(conn_readchar(&conn), -1);
}

TEST_F(UiReaderTest, SetDatagramKeepsTheCountInsideTheBuffer) {
    conn_set_datagram(&conn, link.receiver(), 600);
    EXPECT_EQ(conn.count, 512);
    EXPECT_EQ(conn.cursor, conn.buffer);
    // A negative length, such as a failed receive gives, counts as no data.
    conn_set_datagram(&conn, link.receiver(), -3);
    EXPECT_EQ(conn.count, 0);
}

struct ReadlineCase {
    const char *label;
    std::string datagram;
    int32_t size;
    std::vector<std::optional<std::string>> lines;  // successive results; nullopt for null
};

class ReadlineTest : public UiReaderTest, public ::testing::WithParamInterface<ReadlineCase> {};

TEST_P(ReadlineTest, GivesTheLinesInTurn) {
    const ReadlineCase &c = GetParam();
    load(c.datagram);
    std::vector<char> out(static_cast<size_t>(c.size), 'X');
    for (const auto &expected : c.lines) {
        char *line = conn_readline(&conn, out.data(), c.size);
        if (!expected) {
            EXPECT_EQ(line, nullptr);
        } else {
            ASSERT_EQ(line, out.data());
            // The string ends at the first zero octet, so "a\0b\n" compares as "a"; the null that
            // follows shows that "b" was consumed with the same line.
            EXPECT_EQ(std::string(line), *expected);
        }
    }
}

// With size 3, "ab\r\n" fills the room with "ab", and the next call meets only "\r\n" and gives an
// empty line. Size 2 is the smallest that makes progress: one octet and the terminating zero.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadlineTest,
    ::testing::Values(
        ReadlineCase{"line_feeds", "abc\ndef\n", 512, {"abc", "def", std::nullopt}},
        ReadlineCase{"carriage_return", "ab\r\ncd\r\n", 512, {"ab", "cd", std::nullopt}},
        ReadlineCase{"one_carriage_return_removed", "a\r\r\n", 512, {"a\r", std::nullopt}},
        ReadlineCase{"empty_lines", "\n\r\n", 512, {"", "", std::nullopt}},
        ReadlineCase{"no_line_feed", "abc", 512, {"abc", std::nullopt}},
        // size - 1 octets stored: the rest of the line, and its line feed, come next.
        ReadlineCase{"cut_at_size", "abcdef\n", 4, {"abc", "def", "", std::nullopt}},
        ReadlineCase{"cut_before_carriage_return", "ab\r\n", 3, {"ab", "", std::nullopt}},
        ReadlineCase{"size_two", "ab\n", 2, {"a", "b", "", std::nullopt}},
        ReadlineCase{"nul_octet_stored", "a\0b\n"s, 512, {"a", std::nullopt}}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

TEST_F(UiReaderTest, ReadlineRefusesNoRoomWithoutReading) {
    load("abc\n");
    char out[8];
    EXPECT_EQ(conn_readline(&conn, nullptr, 8), nullptr);
    EXPECT_EQ(conn_readline(&conn, out, 1), nullptr);
    EXPECT_EQ(conn_readline(&conn, out, 0), nullptr);
    // Still the first octet, so none of the three refused calls consumed anything.
    EXPECT_EQ(conn_readchar(&conn), 'a');
}

TEST_F(UiReaderTest, ReadlineRunsOnIntoTheNextDatagram) {
    load("abc");
    queue("def\nX");
    char out[16];
    // "abc" has no line feed, so the same call goes on to the queued datagram and stops at its
    // line feed.
    ASSERT_NE(conn_readline(&conn, out, sizeof out), nullptr);
    EXPECT_STREQ(out, "abcdef");
}

TEST_F(UiReaderTest, ReadTakesFromTheBufferFirst) {
    load("abcdefgh");
    char dst[8] = {};
    EXPECT_EQ(conn_read(&conn, dst, 3), 3);
    EXPECT_EQ(std::string(dst, 3), "abc");
    EXPECT_EQ(conn_read(&conn, dst, 5), 5);
    EXPECT_EQ(std::string(dst, 5), "defgh");
    EXPECT_EQ(conn.count, 0);
}

TEST_F(UiReaderTest, ReadShortOfDataGivesWhatTheBufferHad) {
    load("abcd");
    char dst[10] = {};
    // Nothing waits at the socket, yet the result is the 4 octets already copied and not -1.
    EXPECT_EQ(conn_read(&conn, dst, 10), 4);
    EXPECT_EQ(std::string(dst, 10), "abcd\0\0\0\0\0\0"s);
}

TEST_F(UiReaderTest, ReadCompletesFromOneFurtherDatagram) {
    load("abcd");
    queue("efghijklmn");
    queue("second");
    char dst[8] = {};
    // Four octets come from the buffer and four from the next datagram, whose "ijklmn" is lost.
    EXPECT_EQ(conn_read(&conn, dst, 8), 8);
    EXPECT_EQ(std::string(dst, 8), "abcdefgh");
    // One read only: the rest of that datagram is gone, the next one is untouched.
    char out[16];
    ASSERT_NE(conn_readline(&conn, out, sizeof out), nullptr);
    EXPECT_STREQ(out, "second");
}

TEST_F(UiReaderTest, ReadWithAnEmptyBufferGivesTheResultOfTheRead) {
    conn_set_datagram(&conn, link.receiver(), 0);
    char dst[8] = {};
    // With nothing buffered and nothing waiting, the failure of the socket read itself is the
    // result.
    EXPECT_EQ(conn_read(&conn, dst, 8), -1);
    queue("xyz");
    EXPECT_EQ(conn_read(&conn, dst, 8), 3);
    EXPECT_EQ(std::string(dst, 3), "xyz");
}

TEST_F(UiReaderTest, ReadRefusesBadArguments) {
    load("abcd");
    char dst[4];
    EXPECT_EQ(conn_read(&conn, nullptr, 2), -1);
    EXPECT_EQ(conn_read(&conn, dst, -1), -1);
    // The count is still 4, so a refused read takes nothing from the buffer.
    EXPECT_EQ(conn.count, 4);
}

}  // namespace
