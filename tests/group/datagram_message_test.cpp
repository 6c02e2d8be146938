// A datagram read as a whole message, as the group server and client read them: nothing is
// taken from the datagrams behind it, and a body shorter than announced is malformed.
#include <gtest/gtest.h>

#include <string>

#include "group/ui_reader.h"
#include "udp_loopback.h"

namespace {

struct WholeCase {
    const char *label;
    std::string datagram;
    int result;
    const char *body;  // null: none
};

class WholeDatagramTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeDatagramTest, NeverReadsTheNextDatagram) {
    const WholeCase &c = GetParam();
    UdpLoopback link;
    link.send(c.datagram);
    UiConnection conn{};
    link.receive(&conn);
    const std::string next = "Next Next ui/1.0\nnum: 1\n\n";
    link.send(next);
    ASSERT_TRUE(link.datagram_waiting());
    UiMessage msg{};
    EXPECT_EQ(parse_uimsg_datagram(&conn, &msg), c.result);
    if (c.body == nullptr) {
        EXPECT_EQ(msg.body, nullptr);
    } else {
        ASSERT_NE(msg.body, nullptr);
        EXPECT_STREQ(msg.body, c.body);
    }
    release_uimsg_body(&msg);
    EXPECT_EQ(conn.socket, link.receiver()) << "the connection keeps its socket";
    // The datagram behind is still there, whole.
    UiConnection after{};
    EXPECT_EQ(link.receive(&after), static_cast<int>(next.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeDatagramTest,
    ::testing::Values(
        WholeCase{"Message", "KeepAlive KeepAlive ui/1.0\nnum: 1\nstate: 0\n\n", 1, nullptr},
        WholeCase{"EmptyFirstLine", "\nKeepAlive\n", 0, nullptr},
        WholeCase{"HeadersEndWithTheDatagram", "KeepAlive KeepAlive ui/1.0\nnum: 1", 1, nullptr},
        WholeCase{"WholeBody", "A A ui/1.0\nContent-Length: 3\n\nabc", 1, "abc"},
        WholeCase{"LongerDatagramThanBody", "A A ui/1.0\nContent-Length: 2\n\nabc", 1, "ab"},
        WholeCase{"ShortBody", "A A ui/1.0\nContent-Length: 4\n\nabc", -1, nullptr},
        WholeCase{"NoBody", "A A ui/1.0\nContent-Length: 4\n\n", -1, nullptr},
        WholeCase{"LastLengthCounts", "A A ui/1.0\nContent-Length: 2\ncontent-length: 9\n\nab", -1,
                  nullptr},
        WholeCase{"InvalidHeader", "A A ui/1.0\nbad.line\n\n", -1, nullptr}),
    [](const auto &c) { return std::string(c.param.label); });

}  // namespace
