// Received PDUs as the GSM side hands them over: decoded, the parts of a longer message put
// together, and handled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/sms_receive.h"
#include "sms_fixture.h"
#include "sms_pdus.h"

namespace {

using Texts = std::vector<std::string>;

// Relay mode with a forward number makes each handled message show up in `agent_texts`, which is
// how these tests see that a message was complete.
class SmsReception : public SmsTest {
  protected:
    void SetUp() override {
        set("SMS_MODE", "RELAY");
        set("SMS_FW_NUM", "8000");
    }
    void receive_pdu(const std::string &pdu) { sms_received_line(&line0, (pdu + "\r").c_str()); }
};

TEST_F(SmsReception, SevenBitMessage) {
    receive_pdu(deliver_bit7("+15550100123", "hello"));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n+15550100123\nhello"});
}

TEST_F(SmsReception, Ucs2Message) {
    receive_pdu(deliver_ucs2("10086", "\xE4\xBD\xA0\xE5\xA5\xBD caf\xC3\xA9"));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n10086\n\xE4\xBD\xA0\xE5\xA5\xBD caf\xC3\xA9"});
}

// 153 characters are the most a 7-bit part holds: 160 septets less the 7 taken by the header and
// its fill bit. The last part comes first here, so the text must be joined by part number and not
// by arrival.
TEST_F(SmsReception, PartsArePutTogetherInAnyOrder) {
    const std::string first(153, 'a');
    const std::string second = "the end";
    receive_pdu(deliver_bit7_part("+15550100123", 7, 2, 2, second));
    EXPECT_TRUE(agent_texts.empty());
    receive_pdu(deliver_bit7_part("+15550100123", 7, 2, 1, first));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n+15550100123\n" + first + second});
}

// Reference 200 lies above 127, so it also covers a reference octet with its top bit set.
TEST_F(SmsReception, Ucs2PartsArePutTogether) {
    receive_pdu(deliver_ucs2_part("10086", 200, 2, 1, "caf\xC3\xA9 "));
    receive_pdu(deliver_ucs2_part("10086", 200, 2, 2, "\xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n10086\ncaf\xC3\xA9 \xE4\xBD\xA0\xE5\xA5\xBD"});
}

// Both senders use reference 1, so the sender must take part in the matching. The message from 222
// stays incomplete and is not relayed.
TEST_F(SmsReception, PartsOfTwoMessagesStayApart) {
    receive_pdu(deliver_bit7_part("111", 1, 2, 1, "one "));
    receive_pdu(deliver_bit7_part("222", 1, 2, 1, "two "));
    receive_pdu(deliver_bit7_part("111", 1, 2, 2, "done"));
    receive_pdu(deliver_bit7_part("111", 1, 2, 2, "done"));  // repeated: nothing more
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n111\none done"});
}

TEST_F(SmsReception, AOnePartMessageIsHandledAtOnce) {
    receive_pdu(deliver_bit7_part("111", 3, 1, 1, "alone"));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n111\nalone"});
}

// A command in parts is a command too: the joined text begins with its word.
TEST_F(SmsReception, CommandInParts) {
    set("ADMIN_PASSWORD", "s3cret");
    // The cut falls inside the password, so the first part alone must not be taken for a command.
    receive_pdu(deliver_bit7_part("111", 9, 2, 1, "REBOOT s3"));
    EXPECT_TRUE(reboots.empty());
    receive_pdu(deliver_bit7_part("111", 9, 2, 2, "cret"));
    EXPECT_EQ(reboots.size(), 1u);
}

// The wait goes one 10 ms step past the ten minutes. The late second part then finds no first part
// to join.
TEST_F(SmsReception, IncompleteMessagesAreDroppedAfterTenMinutes) {
    receive_pdu(deliver_bit7_part("111", 4, 2, 1, "old "));
    run_for(10 * 60 * 1000 + 10);
    receive_pdu(deliver_bit7_part("111", 4, 2, 2, "new"));
    EXPECT_TRUE(agent_texts.empty());
    EXPECT_TRUE(log.contains(4, "SMS from 111 dropped: its parts did not all arrive"));
}

// References 0 to 4 open five incomplete messages, and the fifth pushes out reference 0. Its
// second part therefore completes nothing, while reference 4, the newest, can still be completed.
TEST_F(SmsReception, AFifthIncompleteMessageDropsTheOldest) {
    for (int reference = 0; reference < 5; ++reference) {
        receive_pdu(deliver_bit7_part("111", reference, 2, 1, "part "));
    }
    receive_pdu(deliver_bit7_part("111", 0, 2, 2, "zero"));  // its first part was dropped
    EXPECT_TRUE(agent_texts.empty());
    receive_pdu(deliver_bit7_part("111", 4, 2, 2, "four"));
    EXPECT_EQ(agent_texts, Texts{"MSG 8000\n111\npart four"});
}

}  // namespace
