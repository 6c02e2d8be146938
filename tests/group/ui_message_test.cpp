// Whole messages parsed from datagrams received on the loopback: the messages the gateways
// exchange, the quirks peers rely on, and hostile datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "group/ui_reader.h"
#include "support/log_capture.h"
#include "udp_loopback.h"

using namespace std::string_literals;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest allocation made while a test runs, and whether allocations fail.
size_t largest_allocation = 0;
// While this is true, watch_allocation tells the heap to fail each request.
bool allocations_fail = false;

// The size is noted before the answer, so a refused request counts as well. A true result makes
// the allocation fail.
bool watch_allocation(size_t size) {
    largest_allocation = std::max(largest_allocation, size);
    return allocations_fail;
}

class UiMessageTest : public ::testing::Test {
  protected:
    // Both globals outlive a test, so they are reset before the hook is installed; otherwise a
    // maximum or a failure setting from the previous test would carry over.
    UiMessageTest() {
        largest_allocation = 0;
        allocations_fail = false;
        core_heap_set_failure_hook(watch_allocation);
    }
    ~UiMessageTest() override {
        // The message owns its body on the heap. It is released here because UiMessage is cleared
        // by hand throughout, and the hook is removed last so that later tests allocate
        // undisturbed.
        release_uimsg_body(&msg);
        core_heap_set_failure_hook(nullptr);
    }

    // Sends `datagram`, receives it as the owner does, and parses it.
    int parse(const std::string &datagram) {
        // The result is 1 for a message, 0 when the first line is empty and -1 when the parse
        // fails. The parser may read further from the same socket, which is why the link stays
        // open for the whole test.
        link.send(datagram);
        link.receive(&conn);
        return receive_and_parse_uimsg(&conn, &msg);
    }
    // Sends a datagram that is to wait at the socket behind the one parsed.
    void queue(const std::string &datagram) {
        link.send(datagram);
        // Waiting here makes sure the parser's further read finds the datagram. The one before it
        // must already have been received, or the check would be satisfied by that one.
        ASSERT_TRUE(link.datagram_waiting());
    }
    // The attribute slots in use; the slots after them must be empty.
    Headers headers() const {
        Headers found;
        int used = 0;
        // A slot counts as used if either part is filled, since a line such as ": value" is valid
        // and has an empty name.
        while (used < UI_MAX_ATTRIBUTES &&
               (msg.attributes[used].name[0] != '\0' || msg.attributes[used].value[0] != '\0')) {
            found.emplace_back(msg.attributes[used].name, msg.attributes[used].value);
            ++used;
        }
        // Checking the remaining slots catches leftovers of an earlier message and headers stored
        // with a gap.
        for (int i = used; i < UI_MAX_ATTRIBUTES; ++i) {
            EXPECT_EQ(msg.attributes[i].name[0], '\0') << "slot " << i;
            EXPECT_EQ(msg.attributes[i].value[0], '\0') << "slot " << i;
        }
        return found;
    }
    std::string body() const {
        // The length is passed explicitly so that NUL octets within the body survive. A negative
        // content_length comes with a null body and so never reaches this constructor.
        return msg.body == nullptr ? std::string() : std::string(msg.body, msg.content_length);
    }
    // The body's two octets after content_length are zero.
    void expect_body_padding() const {
        // The two zero octets are part of the allocation: a body of 3 octets takes 5.
        ASSERT_NE(msg.body, nullptr);
        EXPECT_EQ(msg.body[msg.content_length], '\0');
        EXPECT_EQ(msg.body[msg.content_length + 1], '\0');
    }

    UdpLoopback link;
    UiConnection conn{};
    UiMessage msg{};
    LogCapture log;
};

struct MessageCase {
    const char *label;
    std::string datagram;
    int result;
    std::string type;
    Headers headers;
    // The number as parsed, which stays in the message even when it is zero or negative and there
    // is no body.
    int32_t content_length;
    std::string body;  // empty: no body
};

class ParsedMessageTest : public UiMessageTest,
                          public ::testing::WithParamInterface<MessageCase> {};

// An empty expected body demands a null pointer, not merely a length of zero. The padding is
// checked only where a body exists.
TEST_P(ParsedMessageTest, GivesTypeHeadersAndBody) {
    const MessageCase &c = GetParam();
    EXPECT_EQ(parse(c.datagram), c.result);
    EXPECT_EQ(std::string(msg.type), c.type);
    EXPECT_EQ(headers(), c.headers);
    EXPECT_EQ(msg.content_length, c.content_length);
    if (c.body.empty()) {
        EXPECT_EQ(msg.body, nullptr);
    } else {
        EXPECT_EQ(body(), c.body);
        expect_body_padding();
    }
}

// These hold the first line alone; each case adds its headers and the empty line that ends them.
const std::string keepalive = "KeepAlive KeepAlive ui/1.0\n";
const std::string discovery = "Discovery Discovery ui/1.0\n";

// Lines may end in LF or CRLF, and the end of the datagram also ends the last line, so a missing
// empty line is no error. An empty first line gives 0 and the headers behind it are not read. The
// type stops at the first character that cannot be in a name, as at the slash in "Keep-Alive_2/x",
// or after 32 characters. "action:Ack" yields "ck" because the value starts two characters after
// the name.
INSTANTIATE_TEST_SUITE_P(
    Exchanged, ParsedMessageTest,
    ::testing::Values(
        MessageCase{"keepalive",
                    keepalive + "num: 1234\nstate: 0\n\n",
                    1,
                    "KeepAlive",
                    {{"num", "1234"}, {"state", "0"}},
                    0,
                    ""},
        MessageCase{"keepalive_crlf",
                    "KeepAlive KeepAlive ui/1.0\r\nnum: 1234\r\nstate: 0\r\n\r\n",
                    1,
                    "KeepAlive",
                    {{"num", "1234"}, {"state", "0"}},
                    0,
                    ""},
        // The client's keep-alive ends with three line feeds.
        MessageCase{"keepalive_three_line_feeds",
                    keepalive + "num: 5\nstate: 1\n\n\n",
                    1,
                    "KeepAlive",
                    {{"num", "5"}, {"state", "1"}},
                    0,
                    ""},
        MessageCase{"discovery_ack",
                    discovery + "action:Ack\n\n",
                    1,
                    "Discovery",
                    {{"action", "ck"}},
                    0,
                    ""},
        MessageCase{"empty_first_line", "\nnum: 1\n\n", 0, "", {}, 0, ""},
        MessageCase{"empty_first_line_crlf", "\r\nnum: 1\n\n", 0, "", {}, 0, ""},
        MessageCase{
            "type_is_the_first_word", "Keep-Alive_2/x whatever\n\n", 1, "Keep-Alive_2", {}, 0, ""},
        MessageCase{"type_cut_at_32",
                    std::string(40, 'T') + " x ui/1.0\n\n",
                    1,
                    std::string(32, 'T'),
                    {},
                    0,
                    ""},
        MessageCase{"no_empty_line", keepalive + "num: 1", 1, "KeepAlive", {{"num", "1"}}, 0, ""},
        MessageCase{
            "no_line_feed_at_all", "KeepAlive KeepAlive ui/1.0", 1, "KeepAlive", {}, 0, ""}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// The body is cut to the announced length: 3 of "abcdef" gives "abc". The number is read with
// leading blanks and trailing text allowed, so " 4 octets" is 4. Zero and negative numbers give no
// body and are still a valid message, and a number below the range ends at INT32_MIN. Of two
// Content-Length lines the last one decides, so 9 followed by 2 takes two octets.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParsedMessageTest,
    ::testing::Values(MessageCase{"body",
                                  discovery + "Content-Length: 5\n\nhello",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "5"}},
                                  5,
                                  "hello"},
                      MessageCase{"name_in_any_case",
                                  discovery + "content-LENGTH: 3\n\nabcdef",
                                  1,
                                  "Discovery",
                                  {{"content-LENGTH", "3"}},
                                  3,
                                  "abc"},
                      MessageCase{"number_read_as_atoi",
                                  discovery + "Content-Length:  4 octets\n\nabcdef",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", " 4 octets"}},
                                  4,
                                  "abcd"},
                      // "Content-Length:12" has the value "2".
                      MessageCase{"no_space_after_colon",
                                  discovery + "Content-Length:12\n\nabcdef",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "2"}},
                                  2,
                                  "ab"},
                      MessageCase{"zero",
                                  discovery + "Content-Length: 0\n\nabc",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "0"}},
                                  0,
                                  ""},
                      MessageCase{"negative",
                                  discovery + "Content-Length: -5\n\nabc",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "-5"}},
                                  -5,
                                  ""},
                      MessageCase{"absurdly_negative",
                                  discovery + "Content-Length: -99999999999999999999\n\n",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "-99999999999999999999"}},
                                  INT32_MIN,
                                  ""},
                      MessageCase{"last_one_counts",
                                  discovery + "Content-Length: 9\nContent-Length: 2\n\nabc",
                                  1,
                                  "Discovery",
                                  {{"Content-Length", "9"}, {"Content-Length", "2"}},
                                  2,
                                  "ab"}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// The s suffix keeps the NUL octets in the strings, which a plain literal would cut off there. In
// a type or value the NUL ends the text, so "12\0 34" becomes "12"; as the first octet it makes
// the first line look empty, with result 0. The body is copied by length and keeps its NUL.
INSTANTIATE_TEST_SUITE_P(
    NulOctets, ParsedMessageTest,
    ::testing::Values(
        MessageCase{"in_the_type", "Keep\0Alive KeepAlive ui/1.0\n\n"s, 1, "Keep", {}, 0, ""},
        MessageCase{
            "in_a_value", keepalive + "num: 12\0 34\n\n"s, 1, "KeepAlive", {{"num", "12"}}, 0, ""},
        MessageCase{"first_octet", "\0KeepAlive\n"s, 0, "", {}, 0, ""},
        MessageCase{"in_the_body",
                    discovery + "Content-Length: 5\n\nab\0cd"s,
                    1,
                    "Discovery",
                    {{"Content-Length", "5"}},
                    5,
                    "ab\0cd"s}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// The empty line that ends the headers is logged as well, so four lines appear for a message with
// two headers.
TEST_F(UiMessageTest, LogsEachLineRead) {
    ASSERT_EQ(parse(keepalive + "num: 1234\nstate: 0\n\n"), 1);
    EXPECT_EQ(log.count(4, "msg line: \"KeepAlive KeepAlive ui/1.0\""), 1);
    EXPECT_EQ(log.count(4, "header line: \"num: 1234\""), 1);
    EXPECT_EQ(log.count(4, "header line: \"state: 0\""), 1);
    EXPECT_EQ(log.count(4, "header line: \"\""), 1);
}

TEST_F(UiMessageTest, LogsTheBody) {
    ASSERT_EQ(parse(discovery + "Content-Length: 5\n\nhello"), 1);
    EXPECT_EQ(log.count(4, "\nhello"), 1);
}

struct InvalidCase {
    const char *label;
    std::string datagram;
    std::string logged;  // the text after "invalid attribute line: "
};

class InvalidLineTest : public UiMessageTest, public ::testing::WithParamInterface<InvalidCase> {};

// The result is -1 even when valid header lines came before the bad one, and no body may be left
// behind. The log must show the refused line itself.
TEST_P(InvalidLineTest, EndsTheParse) {
    const InvalidCase &c = GetParam();
    EXPECT_EQ(parse(c.datagram), -1);
    EXPECT_EQ(log.count(4, "invalid attribute line: " + c.logged), 1);
    EXPECT_EQ(msg.body, nullptr);
}

// "bad.line" fails because the dot is not followed by a blank, "name" because nothing follows it.
// A name of 40 is cut after 32 letters, and the next letter is no separator. With a NUL in the
// name the line ends there, so the log shows just "nu".
INSTANTIATE_TEST_SUITE_P(
    Lines, InvalidLineTest,
    ::testing::Values(InvalidCase{"bad_separator", keepalive + "num: 1\nbad.line\n\n", "bad.line"},
                      InvalidCase{"name_only", keepalive + "name\n\n", "name"},
                      InvalidCase{"name_of_40", keepalive + std::string(40, 'n') + ": v\n\n",
                                  std::string(40, 'n') + ": v"},
                      InvalidCase{"nul_in_a_name", keepalive + "nu\0m: 1\n\n"s, "nu"},
                      // 511 octets make the first line, the last one a header line of its own.
                      InvalidCase{"one_line_of_512", std::string(512, 'a'), "a"}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// The result is left unchecked here, since the same datagram is refused in InvalidLineTest. What
// matters is that the type is cut and already stored when a later line fails.
TEST_F(UiMessageTest, LineOf512GivesATypeOf32) {
    parse(std::string(512, 'a'));
    EXPECT_EQ(std::string(msg.type), std::string(32, 'a'));
}

// The first line takes 27 octets and "num: " another 5, so of the 600 digits 480 fit into the 512
// octets received; the rest of the datagram is dropped by the socket. The value then keeps 127 of
// them.
TEST_F(UiMessageTest, LongHeaderValueIsCut) {
    std::string datagram = keepalive + "num: " + std::string(600, '7');
    ASSERT_EQ(parse(datagram), 1);
    EXPECT_EQ(headers(), (Headers{{"num", std::string(127, '7')}}));
}

// Sixteen header lines, "h1: 1" to "h16: 16".
std::string sixteen_headers(const std::string &last = "h16: 16") {
    std::string text;
    // The loop writes the first fifteen lines. The sixteenth comes from the argument, so a test
    // can put a header of its own into the last slot.
    for (int i = 1; i < 16; ++i) text += "h" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    return text + last + "\n";
}

// Reading stops once the sixteen slots are full. The result of 1 shows it, as "bad.line" would
// have failed the parse had it been read as a header.
TEST_F(UiMessageTest, SeventeenthHeaderLineIsNotAHeader) {
    ASSERT_EQ(parse(keepalive + sixteen_headers() + "h17: 17\nbad.line\n\n"), 1);
    Headers found = headers();
    ASSERT_EQ(found.size(), 16U);
    EXPECT_EQ(found.back(), (Headers::value_type{"h16", "16"}));
    EXPECT_EQ(log.count(4, "header line: \"h17: 17\""), 0);
}

// The empty line is not consumed after the sixteenth header, so it counts as the first octet of
// the body. Four octets of "\nabcd" are "\nabc", and the "d" is left over.
TEST_F(UiMessageTest, BodyAfterSixteenHeadersStartsWithTheUnreadEmptyLine) {
    ASSERT_EQ(parse(keepalive + sixteen_headers("Content-Length: 4") + "\nabcd"), 1);
    EXPECT_EQ(msg.content_length, 4);
    EXPECT_EQ(body(), "\nabc");
}

// The first datagram ends in the middle of a name. The parser goes on with the next one on the
// socket and joins "nu" and "m: 5" into one line. The first must be received before the second is
// queued, so the pieces are sent by hand and not through parse.
TEST_F(UiMessageTest, HeadersRunOnIntoTheNextDatagram) {
    link.send(keepalive + "nu");
    link.receive(&conn);
    queue("m: 5\n\n");
    ASSERT_EQ(receive_and_parse_uimsg(&conn, &msg), 1);
    EXPECT_EQ(headers(), (Headers{{"num", "5"}}));
}

// A Content-Length beyond the datagram: the body holds what the datagram has, and the
// allocation follows that, not the announced length.
struct OversizedCase {
    const char *label;
    std::string announced;
};

class OversizedBodyTest : public UiMessageTest,
                          public ::testing::WithParamInterface<OversizedCase> {};

// Three octets are held and nothing else waits on the socket, so content_length is corrected from
// the announced number to 3. The allocation is 3 + 2 = 5 octets whatever was announced.
TEST_P(OversizedBodyTest, TakesWhatTheDatagramHolds) {
    ASSERT_EQ(parse(discovery + "Content-Length: " + GetParam().announced + "\n\nabc"), 1);
    EXPECT_EQ(msg.content_length, 3);
    EXPECT_EQ(body(), "abc");
    expect_body_padding();
    EXPECT_EQ(largest_allocation, 5U);
}

// The largest int is the critical case: adding the two padding octets to it would overflow 32 bits
// if the size were taken from the announcement. The last case exceeds the range altogether and
// must behave the same.
INSTANTIATE_TEST_SUITE_P(Lengths, OversizedBodyTest,
                         ::testing::Values(OversizedCase{"larger", "100"},
                                           OversizedCase{"largest_int", "2147483647"},
                                           OversizedCase{"absurd", "99999999999999999999"}),
                         [](const auto &case_info) { return std::string(case_info.param.label); });

// A body that runs past its datagram takes one read of the next datagram waiting on the socket:
// what that read gives, and no more, is allocated.
struct FollowingBodyCase {
    const char *label;
    std::string datagram;
    std::string next;  // the datagram that waits behind it
    int32_t content_length;
    std::string body;
    // The expected size of the largest request: content_length plus the two padding octets.
    size_t allocation;
};

class FollowingBodyTest : public UiMessageTest,
                          public ::testing::WithParamInterface<FollowingBodyCase> {};

// The first datagram is taken off the socket before the second is queued, so the parser's own read
// can meet only the second.
TEST_P(FollowingBodyTest, TakesOneFurtherRead) {
    const FollowingBodyCase &c = GetParam();
    link.send(c.datagram);
    link.receive(&conn);
    queue(c.next);
    ASSERT_EQ(receive_and_parse_uimsg(&conn, &msg), 1);
    EXPECT_EQ(msg.content_length, c.content_length);
    EXPECT_EQ(body(), c.body);
    expect_body_padding();
    EXPECT_EQ(largest_allocation, c.allocation);
}

// In "completed" 4 octets are held and 6 of the next datagram's 10 are taken, giving 10 and an
// allocation of 12. In "cut_short" 2 + 2 octets are all there is, so the announced million shrinks
// to 4. In "wholly_in_the_next" the first datagram ends with its headers and the whole body comes
// from the second.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, FollowingBodyTest,
    ::testing::Values(
        // The rest of the next datagram is lost with its read.
        FollowingBodyCase{"completed", discovery + "Content-Length: 10\n\nabcd", "efghijKLMN", 10,
                          "abcdefghij", 12},
        FollowingBodyCase{"cut_short", discovery + "Content-Length: 1000000\n\nab", "cd", 4, "abcd",
                          6},
        FollowingBodyCase{"wholly_in_the_next", discovery + "Content-Length: 5\n\n", "hello", 5,
                          "hello", 7}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// Nothing is held after the headers and no datagram waits, so the parse fails instead of returning
// an empty body. It must do so before asking for memory, hence the maximum of 0.
TEST_F(UiMessageTest, BodyNowhereFails) {
    EXPECT_EQ(parse(discovery + "Content-Length: 5\n\n"), -1);
    EXPECT_EQ(msg.body, nullptr);
    EXPECT_EQ(largest_allocation, 0U);
}

// The body is present in full here, so the refused allocation is the one reason for the failure.
// The pointer has to stay null because the destructor releases the body.
TEST_F(UiMessageTest, BodyAllocationFailureFails) {
    allocations_fail = true;
    EXPECT_EQ(parse(discovery + "Content-Length: 5\n\nhello"), -1);
    EXPECT_EQ(msg.body, nullptr);
}

// A datagram of length zero with an empty socket behind it gives -1, not the 0 of an empty first
// line. Null arguments are refused with the same result.
TEST_F(UiMessageTest, NothingToReadFails) {
    conn_set_datagram(&conn, link.receiver(), 0);
    EXPECT_EQ(receive_and_parse_uimsg(&conn, &msg), -1);
    EXPECT_EQ(receive_and_parse_uimsg(nullptr, &msg), -1);
    EXPECT_EQ(receive_and_parse_uimsg(&conn, nullptr), -1);
}

// Both parses use the same message. The second has no headers, so a "num" or "state" still found
// would come from the first; headers() looks at all slots for this.
TEST_F(UiMessageTest, ParsingStartsFromAnEmptyMessage) {
    ASSERT_EQ(parse(keepalive + "num: 1234\nstate: 0\n\n"), 1);
    ASSERT_EQ(parse("Discovery\n\n"), 1);
    EXPECT_EQ(std::string(msg.type), "Discovery");
    EXPECT_EQ(headers(), Headers{});
}

// Setting the pointer to null makes a second release harmless, so cleanup code may run after a
// body has already been given back. A null message is accepted too.
TEST(UiMessage, ReleaseBodySetsItToNull) {
    UiMessage msg{};
    msg.body = static_cast<char *>(core_heap_alloc(4));
    release_uimsg_body(&msg);
    EXPECT_EQ(msg.body, nullptr);
    release_uimsg_body(&msg);
    release_uimsg_body(nullptr);
}

}  // namespace
