// The AT+CMGS sequence every SMS leaves through: the length, the PDU after 500 ms, the tries
// on "ERROR", the 60-second limit, and one sequence at the module at a time.
#include "sms/sms_send.h"

#include <gtest/gtest.h>

#include <string>

#include "gsm/at_queue.h"
#include "gsm/gsm.h"
#include "sms/sms_receive.h"
#include "sms_fixture.h"

namespace {

// "Hi" to +15550100123 as one UCS-2 message: 19 octets, the TPDU 18.
const std::string HI_PDU = "0011000B915155100021F30008000400480069";

class SmsSendSequence : public SmsTest {
  protected:
    void SetUp() override { start_modem(); }
};

TEST_F(SmsSendSequence, LengthThenPduAfterHalfASecond) {
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    run_for(5000);
    ASSERT_EQ(modem->pdus().size(), 1u) << trace();
    const ModemPdu &pdu = modem->pdus()[0];
    EXPECT_EQ(pdu.announced, 18);
    EXPECT_EQ(pdu.hex, HI_PDU);
    EXPECT_EQ(pdu.written_at - pdu.announced_at, 500u);
    EXPECT_EQ(sms_send_queue_length(), 0);
}

// A module that prompts as the SMS standard has it (the simulated module's default) gives
// each result at once: a command's reply, a relayed message and a plain send follow each other
// within a few queue steps, not a minute apart.
TEST_F(SmsSendSequence, EverySenderIsAnsweredAtOnce) {
    set("SMS_MODE", "RELAY");
    receive("+15550100123", "INFO");
    agent_msg_to_sms("0 x 1234\nrelayed");
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    run_for(12000);
    ASSERT_EQ(modem->pdus().size(), 3u) << trace();
    // The module's own commands may take a step between two messages.
    for (size_t i = 1; i < modem->pdus().size(); ++i) {
        EXPECT_LE(modem->pdus()[i].written_at - modem->pdus()[i - 1].written_at, 3000u) << i;
    }
    EXPECT_EQ(sms_send_queue_length(), 0);
}

TEST_F(SmsSendSequence, ThreeErrorsAreThreeTriesAndNoMore) {
    modem->script({"ERROR", "ERROR", "ERROR"});
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    run_for(20000);
    ASSERT_EQ(modem->pdus().size(), 3u) << trace();
    for (const ModemPdu &pdu : modem->pdus()) {
        EXPECT_EQ(pdu.announced, 18);
        EXPECT_EQ(pdu.hex, HI_PDU);
    }
    EXPECT_EQ(sms_send_queue_length(), 0);
}

TEST_F(SmsSendSequence, AnErrorThenOkIsTwoTries) {
    modem->script({"ERROR", "OK"});
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    run_for(20000);
    EXPECT_EQ(modem->pdus().size(), 2u) << trace();
}

// The module keeps one length and one retry count: a second message waits until the first
// has its result, so a resend of the first still carries the first's own length.
TEST_F(SmsSendSequence, AResendCarriesItsOwnLength) {
    modem->script({"ERROR", "OK", "OK"});
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hello there"), 0);
    ASSERT_EQ(send_sms_pdu("1234", "Hi"), 0);
    EXPECT_EQ(sms_send_queue_length(), 2);
    run_for(20000);
    ASSERT_EQ(modem->pdus().size(), 3u) << trace();
    const int first_length = modem->pdus()[0].announced;
    EXPECT_EQ(modem->pdus()[1].announced, first_length);
    EXPECT_EQ(modem->pdus()[1].hex, modem->pdus()[0].hex);
    EXPECT_NE(modem->pdus()[2].announced, first_length);
    EXPECT_EQ(static_cast<int>(modem->pdus()[2].hex.size()), 2 * (modem->pdus()[2].announced + 1));
}

TEST_F(SmsSendSequence, NoAnswerEndsTheSendAfterSixtySeconds) {
    modem->script({""});
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    ASSERT_EQ(send_sms_pdu("1234", "next"), 0);
    run_for(30000);
    EXPECT_EQ(modem->pdus().size(), 1u) << trace();
    // The commands queued meanwhile go first.
    run_for(60000);
    EXPECT_EQ(modem->pdus().size(), 2u) << trace();
    EXPECT_EQ(sms_send_queue_length(), 0);
}

// A sequence the module drops without any result (its wait ended some other way) counts as
// failed at the next look, so the messages behind it still go.
TEST_F(SmsSendSequence, ASequenceTheModuleLostFailsAndTheNextGoes) {
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    ASSERT_EQ(send_sms_pdu("1234", "next"), 0);
    modem->script({""});
    for (int step = 0; step < 1000 && modem->pdus().empty(); ++step) run_for(10);
    ASSERT_EQ(modem->pdus().size(), 1u);
    release_wait_msg(gsm_current());
    run_for(SMS_SEQUENCE_CHECK_MS);
    EXPECT_TRUE(log.contains(4, "the SMS at the module was lost: it counts as failed"));
    run_for(10000);
    EXPECT_EQ(modem->pdus().size(), 2u) << trace();
    EXPECT_EQ(sms_send_queue_length(), 0);
}

// A sequence still at the module is left alone by the look.
TEST_F(SmsSendSequence, ASequenceStillQueuedIsNotLost) {
    // The module's own commands keep the queue busy past the first look.
    for (int i = 0; i < 130; ++i) gsm_push_cmd("AT", 1000);
    ASSERT_EQ(send_sms_pdu("+15550100123", "Hi"), 0);
    run_for(SMS_SEQUENCE_CHECK_MS + 20000);
    EXPECT_FALSE(log.contains(4, "the SMS at the module was lost"));
    EXPECT_EQ(modem->pdus().size(), 1u) << trace();
}

TEST_F(SmsSendSequence, WaitingMessagesAreBounded) {
    for (int i = 0; i < SMS_SEND_QUEUE_SIZE; ++i) {
        EXPECT_EQ(send_sms_pdu("1234", "queued"), 0) << i;
    }
    EXPECT_EQ(send_sms_pdu("1234", "one too many"), -1);
    EXPECT_EQ(sms_send_queue_length(), SMS_SEND_QUEUE_SIZE);
}

struct RefusedSend {
    const char *name;
    const char *number;
    const char *text;
};

class SmsSendRefused : public SmsTest, public ::testing::WithParamInterface<RefusedSend> {};

TEST_P(SmsSendRefused, QueuesNothing) {
    start_modem();
    const RefusedSend &c = GetParam();
    EXPECT_EQ(send_sms_pdu(c.number, c.text), -1);
    EXPECT_EQ(sms_send_queue_length(), 0);
    run_for(3000);
    EXPECT_TRUE(modem->pdus().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sends, SmsSendRefused,
    ::testing::Values(
        RefusedSend{"NullNumber", nullptr, "text"}, RefusedSend{"EmptyNumber", "", "text"},
        RefusedSend{"NullText", "1234", nullptr}, RefusedSend{"EmptyText", "1234", ""},
        RefusedSend{"TwentyOneDigits", "123456789012345678901", "text"},
        RefusedSend{"CommandInTheNumber", "1234\";AT+CFUN=0", "text"},
        RefusedSend{"PlusAlone", "+", "text"}, RefusedSend{"Letters", "SERVICE", "text"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SmsNumber, TwentyDigitsWithOrWithoutPlusAreDestinations) {
    EXPECT_TRUE(sms_number_ok("12345678901234567890"));
    EXPECT_TRUE(sms_number_ok("+12345678901234567890"));
    EXPECT_TRUE(sms_number_ok("1"));
    EXPECT_FALSE(sms_number_ok("++1"));
    EXPECT_FALSE(sms_number_ok("12 34"));
}

}  // namespace
