// The SMS server client's sends through the module: one destination after another, messages
// in parts, queued messages, failures, and the server going away and coming back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sms/sms_receive.h"
#include "sms_client_fixture.h"
#include "sms_pdus.h"
#include "sms_test_hex.h"

namespace {

using Texts = std::vector<std::string>;
using Results = std::map<int, std::string>;

class SmsClientSends : public SmsClientTest {
  protected:
    void SetUp() override { start_client(); }
    void authenticate(int send_id, const std::string &text) {
        const std::string id = std::to_string(send_id);
        ASSERT_EQ(exchange("MSG " + id + " 0 " + text), Texts{"PASSWORD " + id + "\n"});
        ASSERT_EQ(exchange("PASSWORD " + id + " pw"), Texts{"SEND " + id + "\n"});
    }
    // Moves on until the modem has taken `count` PDUs and answered the last one.
    void run_until_pdus(size_t count) {
        for (int step = 0; step < 3000 && modem->pdus().size() < count; ++step) run_for(10);
        run_for(10);
        settle();
        ASSERT_EQ(modem->pdus().size(), count) << client_trace();
    }
    // Moves on (at most `limit_ms`) until the server has finished message `send_id`.
    void run_until_finished(int send_id, uint64_t limit_ms = 60000) {
        for (uint64_t t = 0; t < limit_ms && !server->finished(send_id); t += 100) {
            run_for(100);
            settle();
        }
        ASSERT_TRUE(server->finished(send_id)) << client_trace();
    }
    void receive_info_request() {
        SmsRecord request{};
        std::snprintf(request.sender, sizeof request.sender, "1234");
        std::snprintf(request.text, sizeof request.text, "INFO");
        handle_sms(&line0, &request);
    }
};

TEST_F(SmsClientSends, ThreePartsThenOneResult) {
    authenticate(5, std::string(307, 'a'));
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1234"), Texts{"WAIT 5 101 \n"});
    run_for(15000);
    settle();
    ASSERT_EQ(modem->pdus().size(), 3u) << client_trace();
    for (int part = 1; part <= 3; ++part) {
        const std::string &hex = modem->pdus()[static_cast<size_t>(part - 1)].hex;
        // SMS-SUBMIT with a header, to 1234: "050003" 00, 3 parts, this part.
        EXPECT_EQ(hex.substr(0, 4), "0041");
        EXPECT_EQ(hex.substr(20, 12), "0500030003" + std::string("0") + std::to_string(part));
    }
    // Each part goes at least 500 ms after the result of the one before it.
    EXPECT_GE(modem->pdus()[1].announced_at, modem->pdus()[0].written_at + 500);
    EXPECT_GE(modem->pdus()[2].announced_at, modem->pdus()[1].written_at + 500);
    EXPECT_EQ(received_since(before), (Texts{"WAIT 5 101 \n", "OK 5 101 \n"}));
}

TEST_F(SmsClientSends, ASecondMessageWaitsForTheFirstsResult) {
    authenticate(5, "first");
    authenticate(6, "second");
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    EXPECT_EQ(exchange("SEND 6 201 2222"), Texts{"WAIT 6 201 \n"});
    EXPECT_EQ(record(6)->state, SMS_SEND_QUEUED);
    run_until_pdus(2);
    EXPECT_EQ(read_submit(modem->pdus()[0].hex).text, "first");
    EXPECT_EQ(read_submit(modem->pdus()[1].hex).number, "2222");
    EXPECT_EQ(received_since(before),
              (Texts{"WAIT 5 101 \n", "WAIT 6 201 \n", "OK 5 101 \n", "OK 6 201 \n"}));
}

TEST_F(SmsClientSends, ASendAnsweredErrorThreeTimesFailsOnce) {
    modem->script({"ERROR", "ERROR", "ERROR"});
    authenticate(5, "Hello");
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1234"), Texts{"WAIT 5 101 \n"});
    run_for(20000);
    settle();
    EXPECT_EQ(modem->pdus().size(), 3u);
    EXPECT_EQ(received_since(before), (Texts{"WAIT 5 101 \n", "ERROR 5 101 errorstatus:1\n"}));
    EXPECT_EQ(exchange("SEND 5 101 1234"), Texts{"ERROR 5 101 \n"});
    // The failed destination's slot takes the next one.
    EXPECT_EQ(exchange("SEND 5 102 5678"), Texts{"WAIT 5 102 \n"});
    EXPECT_EQ(record(5)->current, 1);
    run_until_pdus(4);
    EXPECT_EQ(exchange("SEND 5 102 5678"), Texts{"OK 5 102 \n"});
}

TEST_F(SmsClientSends, ThreeDestinationsWithMixedResults) {
    modem->script({"OK", "ERROR", "ERROR", "ERROR", "OK"});
    server->send_message(9, "Meeting at noon",
                         {{101, "+15550100101"}, {102, "+15550100102"}, {103, "5550100103"}});
    run_until_finished(9);
    EXPECT_EQ(server->results(9), (Results{{101, "OK"}, {102, "ERROR"}, {103, "OK"}}));
    ASSERT_EQ(modem->pdus().size(), 5u);
    EXPECT_EQ(read_submit(modem->pdus()[0].hex).number, "+15550100101");
    EXPECT_EQ(read_submit(modem->pdus()[3].hex).number, "+15550100102");
    EXPECT_EQ(read_submit(modem->pdus()[4].hex).number, "5550100103");
    EXPECT_EQ(read_submit(modem->pdus()[4].hex).text, "Meeting at noon");
    EXPECT_EQ(sms_client->count, 0);  // DONE removed it
}

// Away for less than a record's life: the server's next poll finds the result.
TEST_F(SmsClientSends, ServerAwayBrieflyFindsTheResultByPolling) {
    server->send_message(9, "hi", {{101, "1111"}, {102, "2222"}});
    settle();
    server->set_gone(true);
    run_for(40000);
    settle();
    server->set_gone(false);
    run_until_finished(9);
    EXPECT_EQ(server->results(9), (Results{{101, "OK"}, {102, "OK"}}));
    EXPECT_EQ(modem->pdus().size(), 2u);
}

// Away for longer: the record expired, the server announces the message again and sends on.
TEST_F(SmsClientSends, ServerAwayLongAnnouncesAgain) {
    server->send_message(9, "hi", {{101, "1111"}, {102, "2222"}});
    settle();
    EXPECT_EQ(exchange("SEND 9 101 1111"), Texts{"WAIT 9 101 \n"});
    server->set_gone(true);
    run_for(120000);
    settle();
    EXPECT_EQ(sms_client->count, 0);
    const size_t registrations = server->registrations().size();
    server->set_gone(false);
    run_until_finished(9, 90000);
    EXPECT_EQ(server->results(9), (Results{{101, "OK"}, {102, "OK"}}));
    run_for(30000);
    settle();
    EXPECT_GT(server->registrations().size(), registrations);
}

// A command reply queued while the server's send is at the module does not take its result.
TEST_F(SmsClientSends, AReplyQueuedBehindAServerSendLeavesItsResultAlone) {
    modem->script({"ERROR", "ERROR", "ERROR", "OK"});
    authenticate(5, "Hello");
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    run_for(100);
    receive_info_request();
    run_for(30000);
    settle();
    ASSERT_EQ(modem->pdus().size(), 4u) << client_trace();
    EXPECT_EQ(read_submit(modem->pdus()[3].hex).number, "1234");
    EXPECT_EQ(received_since(before), (Texts{"WAIT 5 101 \n", "ERROR 5 101 errorstatus:1\n"}));
}

// ... and a reply at the module when the server's send comes does not give it its result.
TEST_F(SmsClientSends, AServerSendQueuedBehindAReplyGetsItsOwnResult) {
    modem->script({"ERROR", "ERROR", "ERROR", "OK"});
    authenticate(5, "Hello");
    receive_info_request();
    run_for(100);
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    run_until_pdus(3);
    EXPECT_EQ(received_since(before), Texts{"WAIT 5 101 \n"});
    run_until_pdus(4);
    EXPECT_EQ(read_submit(modem->pdus()[3].hex).number, "1111");
    EXPECT_EQ(received_since(before), (Texts{"WAIT 5 101 \n", "OK 5 101 \n"}));
}

struct BadNumber {
    const char *name;
    const char *number;
};

class SmsClientBadNumber : public SmsClientSends,
                           public ::testing::WithParamInterface<BadNumber> {};

// A number that is no telephone number fails at once, as a send the module refused.
TEST_P(SmsClientBadNumber, FailsWithoutReachingTheModule) {
    authenticate(5, "Hello");
    EXPECT_EQ(exchange(std::string("SEND 5 101 ") + GetParam().number),
              Texts{"ERROR 5 101 errorstatus:1\n"});
    EXPECT_EQ(exchange(std::string("SEND 5 101 ") + GetParam().number), Texts{"ERROR 5 101 \n"});
    run_for(5000);
    EXPECT_TRUE(modem->pdus().empty());
    EXPECT_EQ(sms_client->busy, 0);
    EXPECT_EQ(exchange("SEND 5 102 1234"), Texts{"WAIT 5 102 \n"});
    run_until_pdus(1);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, SmsClientBadNumber,
    ::testing::Values(BadNumber{"TwentyOneDigits", "123456789012345678901"},
                      BadNumber{"Huge", "12345678901234567890123456789012345678901234567890"},
                      BadNumber{"Letters", "12a4"}, BadNumber{"Empty", ""},
                      BadNumber{"Command", "1234\";AT+CFUN=0"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(SmsClientSends, TwentyDigitsAndAReturnAreADestination) {
    authenticate(5, "Hello");
    EXPECT_EQ(exchange("SEND 5 101 +12345678901234567890\r\n"), Texts{"WAIT 5 101 \n"});
    run_until_pdus(1);
    EXPECT_EQ(read_submit(modem->pdus()[0].hex).number, "+12345678901234567890");
}

// A message removed between two of its parts has nothing at the module: the next queued
// message goes on.
TEST_F(SmsClientSends, DoneBetweenPartsLetsTheQueuedMessageGo) {
    authenticate(5, std::string(200, 'a'));
    authenticate(6, "next");
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    EXPECT_EQ(exchange("SEND 6 201 2222"), Texts{"WAIT 6 201 \n"});
    run_until_pdus(1);
    EXPECT_EQ(exchange("DONE 5"), Texts{"DONE 5\n"});
    run_until_pdus(2);
    EXPECT_EQ(read_submit(modem->pdus()[1].hex).number, "2222");
    EXPECT_EQ(exchange("SEND 6 201 2222"), Texts{"OK 6 201 \n"});
}

// ... and with nothing queued behind it, no send is in progress any more.
TEST_F(SmsClientSends, DoneBetweenPartsWithNothingQueuedEndsTheSendInProgress) {
    authenticate(5, std::string(200, 'a'));
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    run_until_pdus(1);
    int send_id = 0;
    EXPECT_TRUE(sms_send_in_progress(&send_id, nullptr));
    EXPECT_EQ(send_id, 5);
    EXPECT_EQ(exchange("DONE 5"), Texts{"DONE 5\n"});
    EXPECT_EQ(sms_client->busy, 0);
    EXPECT_FALSE(sms_send_in_progress(nullptr, nullptr));
}

// A result is the client's only while one of its sends is at the module.
TEST_F(SmsClientSends, OnlyAResultOfTheClientsSendIsTaken) {
    EXPECT_EQ(report_sms_sending_state(0), -1);
    authenticate(5, "Hello");
    const size_t before = server->received().size();
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    run_for(10);
    ASSERT_EQ(sms_send_queue_length(), 1);
    EXPECT_EQ(report_sms_sending_state(0), 0);
    settle();
    EXPECT_EQ(received_since(before), (Texts{"WAIT 5 101 \n", "OK 5 101 \n"}));
    EXPECT_EQ(report_sms_sending_state(0), -1);
    // A command reply at the module is no send of the client.
    receive_info_request();
    run_for(10);
    ASSERT_EQ(sms_send_queue_length(), 1);
    EXPECT_EQ(report_sms_sending_state(0), -1);
}

// The result of a removed message's PDU does not go to a new message under the same send id.
TEST_F(SmsClientSends, AResultGoesOnlyToTheSendAtTheModule) {
    authenticate(5, "old");
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    EXPECT_EQ(exchange("DONE 5"), Texts{"DONE 5\n"});
    authenticate(5, "new");
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    run_until_pdus(1);
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"WAIT 5 101 \n"});
    EXPECT_TRUE(log.contains(4, "cannot get sendid:5"));
    run_until_pdus(2);
    EXPECT_EQ(read_submit(modem->pdus()[1].hex).text, "new");
    EXPECT_EQ(exchange("SEND 5 101 1111"), Texts{"OK 5 101 \n"});
}

}  // namespace
