// Building messages: the exact texts the gateways send, the limits of the buffers they are
// built in, and a message read back after a trip over the loopback.
#include "group/ui_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "group/ui_reader.h"
#include "udp_loopback.h"

namespace {

// Checks the text and length of built messages, what happens at the edge of a buffer, and that a
// message sent over the loopback parses back into its type and attributes. A whole message is a
// type line, the attribute text and two line feeds, and is refused with -1 if it does not fit. The
// functions for single parts instead cut their text to the room given and return the count stored.
struct PackCase {
    const char *label;
    const char *name;
    const char *attributes;
    std::string message;
    int length;  // the result, counted by hand
};

class PackEventTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackEventTest, WritesTheMessage) {
    const PackCase &c = GetParam();
    char buf[128];
    EXPECT_EQ(pack_event(buf, c.name, c.attributes), c.length);
    EXPECT_EQ(std::string(buf), c.message);
    // Guards the table itself: the hand-counted length must agree with the expected text, for
    // example 27 for the type line, 18 for the attributes and 2 for the end, which makes 47.
    EXPECT_EQ(c.message.size(), static_cast<size_t>(c.length));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PackEventTest,
    ::testing::Values(
        // The client's Discovery: its attribute text has no final line feed.
        PackCase{"client_discovery", "Discovery", "num: 1234\nstate: 1",
                 "Discovery Discovery ui/1.0\nnum: 1234\nstate: 1\n\n", 47},
        PackCase{"server_ack", "Discovery", "action:Ack",
                 "Discovery Discovery ui/1.0\naction:Ack\n\n", 39},
        PackCase{"keepalive", "KeepAlive", "num: 1234\nstate: 0\n",
                 "KeepAlive KeepAlive ui/1.0\nnum: 1234\nstate: 0\n\n\n", 48},
        PackCase{"empty_attributes", "KeepAlive", "", "KeepAlive KeepAlive ui/1.0\n\n\n", 29},
        PackCase{"no_attributes", "KeepAlive", nullptr, "KeepAlive KeepAlive ui/1.0\n\n\n", 29}),
    [](const auto &case_info) { return std::string(case_info.param.label); });

// "num: <number>\nstate: 0\n" with a number of `digits` digits.
std::string keepalive_attributes(size_t digits) {
    return "num: " + std::string(digits, '9') + "\nstate: 0\n";
}

TEST(PackEvent, KeepAliveFitsA128OctetBufferUpTo83Digits) {
    char buf[128];
    // 27 for the type line, 98 for the attributes (5 + 83 + 1 + 9) and 2 for the end make 127,
    // which leaves one octet for the terminating zero.
    EXPECT_EQ(pack_event(buf, "KeepAlive", keepalive_attributes(83).c_str()), 127);
    EXPECT_EQ(pack_event(buf, "KeepAlive", keepalive_attributes(84).c_str()), -1);
    // The refused call leaves an empty string, not the message that the call before it had built.
    EXPECT_STREQ(buf, "");
}

TEST(PackEvent, NeverWritesMoreThanADatagram) {
    char buf[1024];
    // This is 482 octets, so the message has 27 + 482 + 2 = 511. One more is refused although the
    // buffer has 1024, so the limit here is the datagram size and not the buffer.
    std::string fits(512 - 27 - 2 - 1, 'a');
    EXPECT_EQ(pack_event(buf, sizeof buf, "KeepAlive", fits.c_str()), 511);
    std::string too_long = fits + "a";
    EXPECT_EQ(pack_event(buf, sizeof buf, "KeepAlive", too_long.c_str()), -1);
}

TEST(PackEvent, RefusesNullBufferOrName) {
    char buf[64];
    EXPECT_EQ(pack_event(nullptr, 64, "Discovery", "num: 1"), -1);
    EXPECT_EQ(pack_event(buf, nullptr, "num: 1"), -1);
    EXPECT_EQ(pack_event(buf, 0, "Discovery", "num: 1"), -1);
}

TEST(MessageParts, WriteTheirLines) {
    char buf[64];
    EXPECT_EQ(add_type_line(buf, sizeof buf, "Discovery", "Other"), 23);
    EXPECT_STREQ(buf, "Discovery Other ui/1.0\n");
    EXPECT_EQ(add_content_len(buf, sizeof buf, 12), 19);
    EXPECT_STREQ(buf, "Content-Length: 12\n");
    // "-1" and "12" are both two characters long, hence the same 19. Each part is written from the
    // start of the buffer, replacing the one before.
    EXPECT_EQ(add_content_len(buf, sizeof buf, -1), 19);
    EXPECT_STREQ(buf, "Content-Length: -1\n");
    EXPECT_EQ(add_endofmsg(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "\n\n");
}

TEST(MessageParts, CountOnlyWhatFits) {
    char buf[8];
    // Eight octets hold seven characters and the terminating zero; the result is what was stored,
    // not the full length of the line.
    EXPECT_EQ(add_type_line(buf, sizeof buf, "a", "b"), 7);
    EXPECT_STREQ(buf, "a b ui/");
    EXPECT_EQ(add_content_len(buf, sizeof buf, 5), 7);
    // Room for two octets takes one line feed and the zero.
    EXPECT_EQ(add_endofmsg(buf, 2), 1);
    EXPECT_EQ(add_endofmsg(buf, 0), 0);
    EXPECT_EQ(add_endofmsg(nullptr, 8), 0);
}

TEST(PackEvent, MessageReadsBackAfterTheLoopback) {
    char buf[128];
    int length = pack_event(buf, "KeepAlive", "num: 1234\nstate: 1\n");
    ASSERT_GT(length, 0);
    UdpLoopback link;
    // The explicit length keeps the terminating zero out of the datagram.
    link.send(std::string(buf, static_cast<size_t>(length)));
    UiConnection conn{};
    link.receive(&conn);
    UiMessage msg{};
    ASSERT_EQ(receive_and_parse_uimsg(&conn, &msg), 1);
    EXPECT_STREQ(msg.type, "KeepAlive");
    EXPECT_STREQ(msg.attributes[0].name, "num");
    EXPECT_STREQ(msg.attributes[0].value, "1234");
    EXPECT_STREQ(msg.attributes[1].name, "state");
    EXPECT_STREQ(msg.attributes[1].value, "1");
    // An empty name marks the first unused attribute, after the two that were sent.
    EXPECT_STREQ(msg.attributes[2].name, "");
    EXPECT_EQ(msg.body, nullptr);
}

}  // namespace
