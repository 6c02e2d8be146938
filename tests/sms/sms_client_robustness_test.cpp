// The SMS server client's datagrams come from the network: only the configured server is
// answered, and no flood of malformed, repeated or out-of-order requests makes it hold more
// than fifty records, stop answering, or send to a number it was not asked for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sms_client_fixture.h"
#include "sms_pdus.h"

namespace {

using Texts = std::vector<std::string>;

class SmsClientRobustness : public SmsClientTest {
  protected:
    void SetUp() override { start_client(); }
};

// A UDP socket on 127.0.0.1 at a port of the system's choice: another host's stand-in.
class Stranger {
  public:
    Stranger() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~Stranger() { close(fd_); }
    void send(const std::string &text) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(SMS_CLIENT_PORT);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(
            sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
            static_cast<ssize_t>(text.size()));
    }
    bool answered() const {
        char buffer[64];
        return recv(fd_, buffer, sizeof buffer, 0) >= 0;
    }
    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

TEST_F(SmsClientRobustness, OnlyTheServerIsAnswered) {
    Stranger stranger;
    stranger.send("MSG 5 0 Hello\n");
    settle();
    EXPECT_FALSE(stranger.answered());
    EXPECT_EQ(sms_client->count, 0);
    EXPECT_TRUE(log.contains(4, "datagram from 127.0.0.1:" + std::to_string(stranger.port()) +
                                    " is not from the SMS server (1 so far)"));
    stranger.send("MSG 6 0 Hello\n");
    stranger.send("DONE 6\n");
    stranger.send("SEND 5 101 1234\n");
    settle();
    EXPECT_EQ(sms_client->foreign_datagrams, 4u);
    // Counted, logged at 1, 2 and 4.
    EXPECT_TRUE(log.contains(4, "(4 so far)"));
    EXPECT_FALSE(log.contains(4, "(3 so far)"));
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
}

// A stranger cannot finish, re-aim or learn about the server's messages either.
TEST_F(SmsClientRobustness, AStrangerCannotActOnTheServersMessages) {
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
    EXPECT_EQ(exchange("PASSWORD 5 pw"), Texts{"SEND 5\n"});
    Stranger stranger;
    stranger.send("SEND 5 101 1234\n");
    stranger.send("DONE 5\n");
    settle();
    run_for(5000);
    EXPECT_TRUE(modem->pdus().empty());
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"SEND 5\n"});
}

// Requests drawn from a small set of ids and forms, well-formed or cut anywhere, repeated and
// out of order; the numbers asked for are remembered.
std::string random_request(std::mt19937 &random, std::set<std::string> *numbers) {
    static const char *const words[] = {"MSG", "PASSWORD", "SEND", "DONE", "SENDX", "MS"};
    const int id = static_cast<int>(random() % 60);
    const std::string word = words[random() % 6];
    std::string request = word + " " + std::to_string(id);
    switch (random() % 4) {
        case 0:
            request += " 0 text " + std::to_string(random() % 1000);
            break;
        case 1:
            request += random() % 2 == 0 ? " pw\n" : " wrong\n";
            break;
        case 2:
            request += " " + std::to_string(1 + random() % 5) + " " +
                       std::to_string(1000 + random() % 50) + "\n";
            break;
        default:
            break;
    }
    if (random() % 5 == 0) request.resize(random() % (request.size() + 1));
    // A SEND asks for the number after its third space, up to the line feed.
    size_t at = 0;
    for (int spaces = 0; spaces < 3 && at != std::string::npos; ++spaces) {
        at = request.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    if (request.compare(0, 4, "SEND") == 0 && at != std::string::npos) {
        numbers->insert(request.substr(at, request.find('\n', at) - at));
    }
    return request;
}

TEST_F(SmsClientRobustness, AFloodLeavesTheClientWorking) {
    std::mt19937 random(20240601);
    std::set<std::string> numbers;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 50; ++i) server->send_raw(random_request(random, &numbers));
        settle();
        EXPECT_LE(sms_client->count, SMS_MAX_SENDS);
        run_for(1000);
    }
    run_for(60000);
    settle();
    EXPECT_LE(sms_client->count, SMS_MAX_SENDS);
    // Every PDU went to a number the server asked for.
    EXPECT_FALSE(modem->pdus().empty());
    for (const ModemPdu &pdu : modem->pdus()) {
        EXPECT_EQ(numbers.count(read_submit(pdu.hex).number), 1u) << pdu.hex;
    }
    // Well-formed requests are answered as ever.
    for (int id = 0; id < 60; ++id) exchange("DONE " + std::to_string(id));
    EXPECT_EQ(sms_client->count, 0);
    EXPECT_EQ(exchange("MSG 77 0 after\n"), Texts{"PASSWORD 77\n"});
    EXPECT_EQ(exchange("PASSWORD 77 pw\n"), Texts{"SEND 77\n"});
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 77 1 5555\n"), Texts{"WAIT 77 1 \n"});
    run_for(20000);
    settle();
    EXPECT_EQ(received_since(before), (Texts{"WAIT 77 1 \n", "OK 77 1 \n"})) << client_trace();
}

TEST_F(SmsClientRobustness, LongestDatagramIsTakenWhole) {
    const std::string text(SMS_DATAGRAM_SIZE - 1 - 8, 'z');
    EXPECT_EQ(exchange("MSG 5 0 " + text), Texts{"PASSWORD 5\n"});
    EXPECT_EQ(record(5)->data_len, static_cast<int>(text.size()));
    // Beyond the buffer the datagram is cut.
    EXPECT_EQ(exchange("MSG 6 0 " + text + "overflow"), Texts{"PASSWORD 6\n"});
    EXPECT_EQ(record(6)->data_len, static_cast<int>(text.size()));
}

}  // namespace
