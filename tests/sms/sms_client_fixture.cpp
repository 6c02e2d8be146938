/*
 * Runs the SMS client against a simulated server in the same process. The server is created first
 * because start_client() needs its port, and the destructor resets the client while the server
 * still exists. settle() runs the event loop until a pass finds no work, and exchange() notes how
 * many answers there are before it sends, so it returns only those that came after.
 */
#include "sms_client_fixture.h"

#include <string>

#include "platform/event_loop.h"

SmsClientTest::SmsClientTest() : server(std::make_unique<SimSmsServer>(CLIENT_PASSWORD)) {
    EXPECT_TRUE(server->ok());
    start_modem();
}

SmsClientTest::~SmsClientTest() {
    sms_reset_for_tests();
    server.reset();
}

void SmsClientTest::start_client() {
    set("SMS_SENDER", "1");
    set("SMS_SERVER", "127.0.0.1");
    set("SMS_PORT", std::to_string(server->port()).c_str());
    set("SMS_CLI_ID", CLIENT_ID);
    set("SMS_CLI_PASSWD", CLIENT_PASSWORD);
    ASSERT_EQ(sms_init(), 0);
    ASSERT_NE(sms_client, nullptr);
    settle();
}

void SmsClientTest::settle() {
    // Loopback datagrams arrive at once; the short wait only covers a slow machine.
    while (loop_run_once(2) > 0) {
    }
}

std::vector<std::string> SmsClientTest::exchange(const std::string &request) {
    const size_t before = server->received().size();
    server->send_raw(request);
    settle();
    return received_since(before);
}

std::vector<std::string> SmsClientTest::received_since(size_t from) const {
    const std::vector<std::string> &all = server->received();
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
}

// A null result means that the client is not running or holds no such record, for instance after
// it expired.
const SmsSendRecord *SmsClientTest::record(int send_id) const {
    if (sms_client == nullptr) return nullptr;
    for (const SmsSendRecord *r = sms_client->records; r != nullptr; r = r->next) {
        if (r->send_id == send_id) return r;
    }
    return nullptr;
}

std::string SmsClientTest::client_trace() const {
    return "server:\n" + server->transcript() + trace();
}
