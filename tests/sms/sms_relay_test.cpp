// SMS relay (SMS_MODE "RELAY"): received messages go to the VoIP agent as "MSG", and the
// agent's "MSG" requests leave as SMS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/sms_receive.h"
#include "sms_fixture.h"
#include "sms_pdus.h"

namespace {

using Texts = std::vector<std::string>;

class SmsRelay : public SmsTest {
  protected:
    void SetUp() override { set("SMS_MODE", "RELAY"); }
};

TEST_F(SmsRelay, ReceivedMessageGoesToTheAgent) {
    set("SMS_FW_NUM", "8000");
    receive("+15550100123", "hello");
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n+15550100123\nhello"});
}

// An empty number is a value like any other here: the request keeps its space after "MSG" with
// nothing behind it. Only a key that was not set stops the relay, as the next test shows.
TEST_F(SmsRelay, AnEmptyForwardNumberStillRelays) {
    set("SMS_FW_NUM", "");
    receive("+15550100123", "hello");
    EXPECT_EQ(agent_texts, Texts{"MSG \n+15550100123\nhello"});
}

TEST_F(SmsRelay, WithoutForwardNumberNothingIsRelayed) {
    receive("+15550100123", "hello");
    EXPECT_TRUE(agent_texts.empty());
}

TEST_F(SmsRelay, WithoutRelayModeNothingIsRelayed) {
    set("SMS_FW_NUM", "8000");
    set("SMS_MODE", "DIAL");
    receive("+15550100123", "hello");
    EXPECT_TRUE(agent_texts.empty());
}

// The number is the third word of the first line, without its carriage return. The text is all
// that follows the first line feed, so later line feeds stay in the message.
TEST_F(SmsRelay, AgentMessageLeavesAsSms) {
    start_modem();
    agent_msg_to_sms("0 x +15550100123\r\nhello\nworld");
    run_for(5000);
    ASSERT_EQ(modem->pdus().size(), 1u) << trace();
    const SubmittedSms sms = read_submit(modem->pdus()[0].hex);
    EXPECT_EQ(sms.number, "+15550100123");
    EXPECT_EQ(sms.text, "hello\nworld");
}

struct IgnoredRequest {
    const char *name;
    const char *mode;
    const char *request;
};

class SmsRelayIgnored : public SmsRelay, public ::testing::WithParamInterface<IgnoredRequest> {};

// SetUp() has already chosen "RELAY", and the case's own mode replaces it. No modem is started and
// the loop does not run, so a request that was accepted would show in the queue length.
TEST_P(SmsRelayIgnored, SendsNothing) {
    const IgnoredRequest &c = GetParam();
    set("SMS_MODE", c.mode);
    agent_msg_to_sms(c.request);
    EXPECT_EQ(sms_send_queue_length(), 0);
}

// Apart from the two mode cases, each request breaks the form in one place. "NumberTooLong" has 21
// digits, one more than a destination may have.
INSTANTIATE_TEST_SUITE_P(
    Requests, SmsRelayIgnored,
    ::testing::Values(IgnoredRequest{"DialMode", "DIAL", "0 x 1234\nhello"},
                      IgnoredRequest{"NoMode", "", "0 x 1234\nhello"},
                      IgnoredRequest{"NoSecondSpace", "RELAY", "0x 1234\nhello"},
                      IgnoredRequest{"NoLineFeed", "RELAY", "0 x 1234 hello"},
                      IgnoredRequest{"EmptyText", "RELAY", "0 x 1234\n"},
                      IgnoredRequest{"EmptyNumber", "RELAY", "0 x \nhello"},
                      IgnoredRequest{"NumberTooLong", "RELAY", "0 x 123456789012345678901\nhi"},
                      IgnoredRequest{"NoNumber", "RELAY", "0 x ;AT+CFUN=0\nhello"}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
