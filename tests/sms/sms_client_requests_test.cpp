// The SMS server client's start, its registrations, and its answers to each request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/sms_client.h"
#include "sms/sms_data.h"
#include "sms_client_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Sends the client requests from the simulated server and checks its answers, along with its
// records, its log and the PDUs that reach the modem. A message goes through a fixed order: MSG
// creates a record, PASSWORD authenticates it, SEND names a destination, and DONE removes the
// record. authenticate() does the first two steps for tests that begin at SEND. The client already
// runs when a test body starts, so its first registration has been sent by then. Time moves
// through run_for(), and settle() then lets the datagrams across the loopback.
class SmsClientRequests : public SmsClientTest {
  protected:
    void SetUp() override { start_client(); }
    // MSG and PASSWORD for `send_id`: the record is authenticated.
    void authenticate(int send_id, const std::string &text = "Hello") {
        const std::string id = std::to_string(send_id);
        ASSERT_EQ(exchange("MSG " + id + " 0 " + text + "\n"), Texts{"PASSWORD " + id + "\n"});
        ASSERT_EQ(exchange("PASSWORD " + id + " " + CLIENT_PASSWORD + "\n"),
                  Texts{"SEND " + id + "\n"});
    }
};

TEST_F(SmsClientRequests, RegistersAtOnceAndEveryThirtySeconds) {
    EXPECT_EQ(server->registrations(), Texts{"req:1;id:gw1;pass:pw;"});
    // Stops 10 ms short of the interval to show that nothing comes early; the next 10 ms reach
    // 30000 exactly.
    run_for(29990);
    EXPECT_EQ(server->registrations().size(), 1u);
    run_for(10);
    settle();
    run_for(30000);
    settle();
    EXPECT_EQ(server->registrations(),
              (Texts{"req:1;id:gw1;pass:pw;", "req:2;id:gw1;pass:pw;", "req:3;id:gw1;pass:pw;"}));
}

TEST_F(SmsClientRequests, MsgIsAnnouncedOnce) {
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
    const SmsSendRecord *r = record(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, SMS_DATA_BIT7);
    // "Hello" alone is counted, without the line feed that ended the request.
    EXPECT_EQ(r->data_len, 5);
    EXPECT_EQ(r->parts, 0);
    EXPECT_EQ(r->state, SMS_SEND_ANNOUNCED);
    EXPECT_EQ(log.count(4, "bit7"), 1);
    EXPECT_EQ(log.count(4, "MSG 5 0 Hello"), 1);
    // The repeated request gets the same answer and finds the record already there, so the count
    // stays at 1.
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
    EXPECT_EQ(sms_client->count, 1);
}

TEST_F(SmsClientRequests, MessageForms) {
    EXPECT_EQ(exchange("MSG 1 0 " + std::string(160, 'a')), Texts{"PASSWORD 1\n"});
    EXPECT_EQ(exchange("MSG 2 0 " + std::string(161, 'a')), Texts{"PASSWORD 2\n"});
    EXPECT_EQ(exchange("MSG 3 0 caf\xC3\xA9"), Texts{"PASSWORD 3\n"});
    // 160 characters of 7 bits fill one short message, and parts is 0 for such a text; one
    // character more needs two.
    EXPECT_EQ(record(1)->parts, 0);
    EXPECT_EQ(record(2)->parts, 2);
    EXPECT_EQ(record(2)->data_len, 161);
    EXPECT_EQ(record(3)->kind, SMS_DATA_UCS2);
    // The length is in octets for UCS-2: four characters of two octets each. The 7-bit record
    // above counts characters.
    EXPECT_EQ(record(3)->data_len, 8);
    EXPECT_EQ(log.count(4, "bit7"), 2);
}

TEST_F(SmsClientRequests, PasswordAuthenticatesOnlyTheRightServer) {
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
    EXPECT_EQ(exchange("MSG 7 0 Hello\n"), Texts{"PASSWORD 7\n"});
    EXPECT_EQ(exchange("PASSWORD 5 wrong\n"), Texts{"ERROR 5 PASSWORD\n"});
    // A mere beginning of the password is not enough, though text after the complete password is
    // accepted further down.
    EXPECT_EQ(exchange("PASSWORD 5 p\n"), Texts{"ERROR 5 PASSWORD\n"});
    // There is no record 6, and a PASSWORD for an unknown id gets no answer, unlike a SEND.
    EXPECT_EQ(exchange("PASSWORD 6 pw\n"), Texts{});
    EXPECT_EQ(exchange("PASSWORD 5 pw\n"), Texts{"SEND 5\n"});
    EXPECT_EQ(exchange("PASSWORD 5 pw\n"), Texts{"SEND 5\n"});
    // Whatever follows the password (a line feed, more text) is accepted.
    EXPECT_EQ(exchange("PASSWORD 7 pw and more"), Texts{"SEND 7\n"});
    // An id out of range is logged, the password behind it is not; nor is anything behind
    // the digits of the send id, however the request is formed.
    for (const char *request : {"PASSWORD 99999999999 pw", "PASSWORD 99999999999pw", "PASSWORD pw",
                                "PASSWORD 7\tpw", "PASSWORD 5\npw"}) {
        EXPECT_EQ(exchange(request), Texts{}) << request;
    }
    EXPECT_TRUE(log.contains(4, "received:PASSWORD 5 len:13"));
    // Looks through all the lines logged so far, not just those about PASSWORD requests.
    for (const LoggedLine &line : log.lines()) {
        EXPECT_EQ(line.message.find("pw"), std::string::npos) << line.message;
    }
}

TEST_F(SmsClientRequests, SendBeforePasswordIsNoSendId) {
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"PASSWORD 5\n"});
    // Record 5 exists but is not authenticated, and the answer is the same as for id 9, which has
    // no record.
    EXPECT_EQ(exchange("SEND 5 101 1234\n"), Texts{"ERROR 5 SENDID\n"});
    EXPECT_EQ(exchange("SEND 9 101 1234\n"), Texts{"ERROR 9 SENDID\n"});
}

TEST_F(SmsClientRequests, OneDestinationSentThenAskedAgain) {
    authenticate(5);
    EXPECT_EQ(exchange("SEND 5 101 +15550100123\n"), Texts{"WAIT 5 101 \n"});
    const size_t before = server->received().size();
    run_for(5000);
    settle();
    ASSERT_EQ(modem->pdus().size(), 1u) << client_trace();
    // The number's digits are swapped in pairs: after 0B (11 digits) and 91 (international), 15 55
    // 01 00 12 becomes 51 55 10 00 21. The comparison ends before the last digit and its filler.
    EXPECT_EQ(modem->pdus()[0].hex.substr(0, 20), "0011000B915155100021") << "7-bit to +1555...";
    // The result comes unasked, once.
    EXPECT_EQ(received_since(before), Texts{"OK 5 101 \n"}) << client_trace();
    EXPECT_TRUE(
        log.contains(4, "port:" + std::to_string(server->port()) + " sendbuf:OK 5 101 \\n len:10"));
    // Asking again for a destination already sent reports the stored result and sends nothing new.
    EXPECT_EQ(exchange("SEND 5 101 +15550100123\n"), Texts{"OK 5 101 \n"});
    // A second destination moves the ring on; the first is then an earlier one.
    EXPECT_EQ(exchange("SEND 5 102 1234\n"), Texts{"WAIT 5 102 \n"});
    // The answer for an earlier destination has no space before the line feed, while the one for
    // the current destination does.
    EXPECT_EQ(exchange("SEND 5 101 +15550100123\n"), Texts{"OK 5 101\n"});
    // Once the record is authenticated and sending, a repeated MSG reports the current destination
    // instead of asking for the password.
    EXPECT_EQ(exchange("MSG 5 0 Hello\n"), Texts{"WAIT 5 102 \n"});
}

// Every id that reads as an int is the server's to use, negative ones too; (-1, -1) is a send
// like any other, not "no send in progress".
TEST_F(SmsClientRequests, NegativeIdsAreAnswered) {
    EXPECT_EQ(exchange("MSG -5 0 Hi\n"), Texts{"PASSWORD -5\n"});
    EXPECT_EQ(exchange("PASSWORD -5 pw"), Texts{"SEND -5\n"});
    EXPECT_TRUE(log.contains(4, "received:PASSWORD -5 len:14"));
    EXPECT_EQ(exchange("SEND -7 101 1234\n"), Texts{"ERROR -7 SENDID\n"});
    authenticate(-1);
    EXPECT_EQ(exchange("SEND -1 -1 1234\n"), Texts{"WAIT -1 -1 \n"});
    int send_id = 0;
    int tel_id = 0;
    // The return value tells whether a send is in progress; the ids cannot, as -1 is a valid one.
    ASSERT_TRUE(sms_send_in_progress(&send_id, &tel_id));
    EXPECT_EQ(send_id, -1);
    EXPECT_EQ(tel_id, -1);
    const size_t before = server->received().size();
    run_for(5000);
    settle();
    EXPECT_EQ(received_since(before), Texts{"OK -1 -1 \n"}) << client_trace();
    EXPECT_FALSE(sms_send_in_progress(nullptr, nullptr));
    EXPECT_EQ(exchange("SEND -1 -1 1234\n"), Texts{"OK -1 -1 \n"});
    EXPECT_EQ(exchange("SEND -1 -2 5678\n"), Texts{"WAIT -1 -2 \n"});
    EXPECT_EQ(exchange("DONE -5\n"), Texts{"DONE -5\n"});
    // Destination -2 has its WAIT, but no time has run since, so the one PDU is that of -1.
    EXPECT_EQ(modem->pdus().size(), 1u);
}

TEST_F(SmsClientRequests, TelIdZeroIsNothing) {
    authenticate(5);
    EXPECT_EQ(exchange("SEND 5 0 1234\n"), Texts{});
    run_for(5000);
    EXPECT_TRUE(modem->pdus().empty());
    // Nor is it an earlier destination once the record has sent one.
    EXPECT_EQ(exchange("SEND 5 101 1234\n"), Texts{"WAIT 5 101 \n"});
    run_for(5000);
    EXPECT_EQ(exchange("SEND 5 101 1234\n"), Texts{"OK 5 101 \n"});
    EXPECT_EQ(exchange("SEND 5 0 1234\n"), Texts{});
    run_for(5000);
    // The single PDU belongs to 101; neither request for 0 led to one.
    EXPECT_EQ(modem->pdus().size(), 1u);
}

TEST_F(SmsClientRequests, FiftyRecordsAtMost) {
    for (int id = 1; id <= SMS_MAX_SENDS; ++id) {
        ASSERT_EQ(exchange("MSG " + std::to_string(id) + " 0 x"),
                  Texts{"PASSWORD " + std::to_string(id) + "\n"});
    }
    EXPECT_EQ(exchange("MSG 51 0 x"), Texts{"ERROR 51 too_many_sends_in_server\n"});
    EXPECT_EQ(exchange("DONE 7\n"), Texts{"DONE 7\n"});
    // The first DONE removed the record, so the second finds none and gets no answer. The place
    // set free then takes id 51.
    EXPECT_EQ(exchange("DONE 7\n"), Texts{});
    EXPECT_EQ(exchange("MSG 51 0 x"), Texts{"PASSWORD 51\n"});
    EXPECT_EQ(sms_client->count, SMS_MAX_SENDS);
}

TEST_F(SmsClientRequests, ARecordNotAskedAboutForNinetySecondsExpires) {
    authenticate(5);
    EXPECT_EQ(exchange("MSG 6 0 x"), Texts{"PASSWORD 6\n"});
    EXPECT_EQ(exchange("MSG 7 0 x"), Texts{"PASSWORD 7\n"});
    run_for(60000);
    // PASSWORD restarts the expiry of every record it walks past on its way to its own, and
    // of no record behind it.
    EXPECT_EQ(exchange("PASSWORD 6 pw"), Texts{"SEND 6\n"});
    // Record 7 dates from 0 ms and is still there at 89990 ms, then gone at 90000 ms. Records 5
    // and 6 were restarted at 60000 ms and so last until 150000 ms, which the run of 60000 ms
    // below just reaches.
    run_for(29990);
    EXPECT_NE(record(7), nullptr);
    run_for(10);
    EXPECT_EQ(record(7), nullptr);
    ASSERT_NE(record(5), nullptr);
    ASSERT_NE(record(6), nullptr);
    run_for(60000);
    EXPECT_EQ(record(5), nullptr);
    EXPECT_EQ(record(6), nullptr);
    EXPECT_EQ(exchange("SEND 6 101 1234\n"), Texts{"ERROR 6 SENDID\n"});
    EXPECT_EQ(sms_client->count, 0);
}

TEST_F(SmsClientRequests, MalformedRequestsAreIgnored) {
    authenticate(5);
    // 4294967397 is 2^32 + 101: cut to 32 bits it would pass for tel id 101, so it has to be
    // refused by its range. "msg" shows that the keywords are case-sensitive.
    for (const char *request :
         {"MSG 6 0", "MSG", "PASSWORD 5", "SEND 5 101", "SEND 5", "DONE", "HELLO 5", "msg 6 0 x",
          "MSG 99999999999 0 x", "MSG -99999999999 0 x", "SEND 5 4294967397 1234", ""}) {
        EXPECT_EQ(exchange(request), Texts{}) << request;
    }
    // The one record is 5, from authenticate(); none of the malformed MSG requests left a record
    // behind.
    EXPECT_EQ(sms_client->count, 1);
}

}  // namespace
