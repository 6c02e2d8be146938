// Making a channel's link: what a failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "channel/fxo_record.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "voip/ipp_callback.h"
#include "voip_fixture.h"

namespace {

class AgentSocketTest : public VoipFixture {};

TEST_F(AgentSocketTest, LinkIsBoundRegisteredAndKnowsTheAgent) {
    // The tests here build their own channel, so that creating and releasing the link is what they
    // observe.
    FxoChannel channel{};
    channel.line = 3;
    // The count is compared with its starting value, so sockets that are already watched do not
    // matter.
    const int sockets = loop_sock_count();
    IppCallback *link = callback_create(&channel, "/tmp/.ippui3");
    ASSERT_NE(link, nullptr);
    // Channel and link point at each other, and the release below must clear the channel's side.
    EXPECT_EQ(channel.link, link);
    EXPECT_EQ(link->channel, &channel);
    EXPECT_EQ(loop_sock_count(), sockets + 1);
    EXPECT_STREQ(link->peer.sun_path, root.path("/tmp/.ippui_cli3").c_str());
    EXPECT_EQ(link->peer_len, static_cast<int>(sizeof(sockaddr_un)));
    callback_release(link);
    EXPECT_EQ(channel.link, nullptr);
    EXPECT_EQ(loop_sock_count(), sockets);
    // The release also removes the socket's file, not just the watch on it.
    EXPECT_FALSE(std::filesystem::exists(root.path("/tmp/.ippui3")));
}

TEST_F(AgentSocketTest, FileInTheSocketsPlaceIsReplaced) {
    // Binding a Unix socket to a path that exists fails, so the old file has to go first.
    root.write_file("/tmp/.ippui0", "left over");
    FxoChannel channel{};
    ASSERT_NE(callback_create(&channel, "/tmp/.ippui0"), nullptr);
    struct stat info {};
    ASSERT_EQ(stat(root.path("/tmp/.ippui0").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    callback_release(channel.link);
}

TEST_F(AgentSocketTest, FailedLinkLeavesNothing) {
    LogCapture log;
    FxoChannel channel{};
    const int sockets = loop_sock_count();
    // The folder does not exist, so the socket cannot be bound there.
    EXPECT_EQ(callback_create(&channel, "/no/such/folder/.ippui0"), nullptr);
    EXPECT_EQ(channel.link, nullptr);
    EXPECT_EQ(loop_sock_count(), sockets);
    EXPECT_TRUE(log.contains(2, "FAILED"));
}

TEST_F(AgentSocketTest, AgentPathTooLongForASocketAddressFailsTheLink) {
    // A root of 93 characters: "/tmp/.ippui0" fits a socket address, "/tmp/.ippui_cli0" not.
    const std::string deep = root.dir() + "/" + std::string(93 - root.dir().size() - 1, 'd');
    std::filesystem::create_directories(deep + "/tmp");
    // The root is global to the process, so the last line of this test puts the fixture's own
    // back.
    set_root_dir(deep);
    FxoChannel channel{};
    const int sockets = loop_sock_count();
    // The daemon's own path still fits; the agent's is longer by four characters.
    const std::string own = root_path("/tmp/.ippui0");
    // On Linux sun_path holds 108 bytes with the terminator: 93 + 12 = 105 fits, while 93 + 16 =
    // 109 does not.
    ASSERT_LT(own.size(), sizeof(sockaddr_un::sun_path));
    ASSERT_GE(root_path("/tmp/.ippui_cli0").size(), sizeof(sockaddr_un::sun_path));
    EXPECT_EQ(callback_create(&channel, "/tmp/.ippui0"), nullptr);
    EXPECT_EQ(loop_sock_count(), sockets);
    // The daemon's own path was usable, so its socket file must not remain after the agent's path
    // has failed.
    EXPECT_FALSE(std::filesystem::exists(own));
    set_root_dir(root.dir());
}

}  // namespace
