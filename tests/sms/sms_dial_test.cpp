// SMS dial: the text is the number of a VoIP call placed on line 0; SMS_DIAL_ENABLE says how
// the sender is passed on, SMS_PREFIX goes in front of the number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/config_store.h"
#include "sms/sms_receive.h"
#include "sms_fixture.h"

namespace {

using Texts = std::vector<std::string>;

class SmsDial : public SmsTest {
  protected:
    void SetUp() override { set("SMS_MODE", "DIAL"); }
};

struct DialCase {
    const char *name;
    const char *mode;    // SMS_DIAL_ENABLE; null: absent
    const char *prefix;  // SMS_PREFIX; null: absent
    const char *sender;
    const char *text;
    Texts agent;            // what the VoIP agent receives, in order
    const char *forwarded;  // L1_T_FW_NUM_TO_PSTN afterwards; null: absent
};

class SmsDialModes : public SmsDial, public ::testing::WithParamInterface<DialCase> {};

TEST_P(SmsDialModes, TellTheAgentAndWaitForTheAnswer) {
    const DialCase &c = GetParam();
    if (c.mode != nullptr) set("SMS_DIAL_ENABLE", c.mode);
    if (c.prefix != nullptr) set("SMS_PREFIX", c.prefix);
    receive(c.sender, c.text);
    EXPECT_EQ(agent_texts, c.agent);
    const char *forwarded = getsyscfg("L1_T_FW_NUM_TO_PSTN");
    EXPECT_EQ(forwarded != nullptr ? std::string(forwarded) : "(absent)",
              c.forwarded != nullptr ? std::string(c.forwarded) : "(absent)");
    EXPECT_EQ(answer_waits, c.agent.empty() ? std::vector<int>{} : std::vector<int>{6});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SmsDialModes,
    ::testing::Values(
        DialCase{"PnumThenTheNumber",
                 "1",
                 nullptr,
                 "+15550100123",
                 "+1(555)0100#",
                 {"PNUM +15550100123", "hd", "15550100"},
                 nullptr},
        DialCase{"PnumWithPrefix",
                 "1",
                 "9",
                 "+15550100123",
                 "+1(555)0100#",
                 {"PNUM +15550100123", "hd", "915550100"},
                 nullptr},
        DialCase{"EmptyPrefixIsNone", "1", "", "456", "123", {"PNUM 456", "hd", "123"}, nullptr},
        DialCase{"SenderForTheNextGsmCall", "2", nullptr, "456", "123\r", {"hd", "123"}, "456"},
        DialCase{
            "SenderForTheNextGsmCallWithPrefix", "2", "00", "456", "123", {"hd", "00123"}, "456"},
        DialCase{"SenderAfterTheNumber", "3", nullptr, "456", "123", {"hd", "123*456"}, nullptr},
        DialCase{
            "SenderAfterTheNumberWithPrefix", "3", "9", "456", "123", {"hd", "9123*456"}, nullptr},
        // Spaces are no "+", "(" or ")": they stay in the dialled text.
        DialCase{"SpacesStay", "1", nullptr, "456", "12 34", {"PNUM 456", "hd", "12 34"}, nullptr},
        // One last character that is no digit goes, not two.
        DialCase{
            "OnlyTheLastNonDigitGoes", "3", nullptr, "456", "12#\r", {"hd", "12#*456"}, nullptr},
        // The agent takes a line feed as the end of a message: the number ends before the
        // first one, so that the rest of the text never reaches the agent as a message.
        DialCase{"NumberEndsAtALineFeed",
                 "1",
                 nullptr,
                 "456",
                 "5550123\r\nidle",
                 {"PNUM 456", "hd", "5550123"},
                 nullptr},
        DialCase{"NothingBeforeALineFeed", "3", nullptr, "456", "\nhu", {}, nullptr},
        DialCase{"DialOff", "0", nullptr, "456", "123", {}, nullptr},
        DialCase{"DialAbsent", nullptr, nullptr, "456", "123", {}, nullptr},
        // An empty text, or one with no number left, dials nothing.
        DialCase{"EmptyText", "1", "9", "456", "", {}, nullptr},
        DialCase{"NothingLeft", "3", "9", "456", "+", {}, nullptr}),
    [](const auto &p) { return std::string(p.param.name); });

// During a call line 0 keeps its state: the request is dropped with a log line.
TEST_F(SmsDial, IgnoredWhileLine0IsNotIdle) {
    set("SMS_DIAL_ENABLE", "1");
    line_idle = 0;
    receive("456", "123");
    EXPECT_TRUE(agent_texts.empty());
    EXPECT_TRUE(answer_waits.empty());
    EXPECT_TRUE(log.contains(4, "SMS dial from 456 ignored: line 0 is not idle"));
}

TEST_F(SmsDial, WithoutLine0NothingIsDialled) {
    set("SMS_DIAL_ENABLE", "1");
    SmsRecord record{};
    std::snprintf(record.text, sizeof record.text, "123");
    handle_sms(nullptr, &record);
    EXPECT_TRUE(agent_texts.empty());
}

TEST_F(SmsDial, ModeIsCaseSensitive) {
    set("SMS_DIAL_ENABLE", "1");
    set("SMS_MODE", "dial");
    receive("456", "123");
    EXPECT_TRUE(agent_texts.empty());
}

}  // namespace
