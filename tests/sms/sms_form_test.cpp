// The form in which a message text leaves, and the PDUs built from it.
#include "sms/sms_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/pdu_buffers.h"
#include "sms/sms_data.h"
#include "sms_test_hex.h"

namespace {

constexpr int OTHER_CODING = 0;

struct FormCase {
    const char *name;
    std::string text;
    int coding;
    int kind;
    int data_len;
    int parts;
    std::string data_start;  // hexadecimal: the first octets of the data
};

class SmsFormChoice : public ::testing::TestWithParam<FormCase> {};

TEST_P(SmsFormChoice, FollowsTheTextAndTheCoding) {
    const FormCase &c = GetParam();
    SmsForm form;
    sms_form_from_text(reinterpret_cast<const uint8_t *>(c.text.data()),
                       static_cast<int>(c.text.size()), c.coding, &form);
    EXPECT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.data_len, c.data_len);
    EXPECT_EQ(form.parts, c.parts);
    EXPECT_EQ(hex_of(form.data, static_cast<int>(c.data_start.size() / 2)), c.data_start);
}

const std::string E_ACUTE = "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Forms, SmsFormChoice,
    ::testing::Values(
        // ASCII with coding 4: packed septets when one message holds them.
        FormCase{"AsciiPacked", "Hello", SMS_CODING_BIT7, SMS_DATA_BIT7, 5, 0, "C8329BFD06"},
        FormCase{"Ascii160", std::string(160, 'a'), SMS_CODING_BIT7, SMS_DATA_BIT7, 160, 0, "E170"},
        // Beyond 160 characters the text itself is kept, in parts of 153.
        FormCase{"Ascii161", std::string(161, 'a'), SMS_CODING_BIT7, SMS_DATA_BIT7, 161, 2, "6161"},
        FormCase{"Ascii307", std::string(307, 'a'), SMS_CODING_BIT7, SMS_DATA_BIT7, 307, 3, ""},
        FormCase{"AsciiCutAtTheDataSize", std::string(4000, 'a'), SMS_CODING_BIT7, SMS_DATA_BIT7,
                 SMS_FORM_DATA_SIZE, 23, ""},
        FormCase{"EmptyBit7", "", SMS_CODING_BIT7, SMS_DATA_BIT7, 0, 0, ""},
        // Any other text is UCS-2: single up to 140 octets, parts of 134 above.
        FormCase{"Ucs2_70", repeated(E_ACUTE, 70), SMS_CODING_BIT7, SMS_DATA_UCS2, 140, 0, "00E9"},
        FormCase{"Ucs2_71", repeated(E_ACUTE, 71), SMS_CODING_BIT7, SMS_DATA_UCS2, 142, 2, "00E9"},
        FormCase{"Ucs2CutAtTheDataSize", repeated(E_ACUTE, 2000), SMS_CODING_BIT7, SMS_DATA_UCS2,
                 SMS_FORM_DATA_SIZE, 27, ""},
        FormCase{"BrokenUtf8IsEmpty", "ab\xC3\x41", SMS_CODING_BIT7, SMS_DATA_UCS2, 0, 0, ""},
        // With another coding even ASCII goes as UCS-2.
        FormCase{"AsciiWithOtherCoding", "Hello", OTHER_CODING, SMS_DATA_UCS2, 10, 0, "00480065"},
        FormCase{"EmptyWithOtherCoding", "", OTHER_CODING, SMS_DATA_UCS2, 0, 0, ""}),
    [](const auto &p) { return std::string(p.param.name); });

// The user data length of each PDU built from the form.
std::vector<int> user_data_lengths(const std::string &text, int coding) {
    SmsForm form;
    sms_form_from_text(reinterpret_cast<const uint8_t *>(text.data()),
                       static_cast<int>(text.size()), coding, &form);
    std::vector<int> lengths;
    const int pdus = form.parts > 0 ? form.parts : 1;
    for (int part = 1; part <= pdus; ++part) {
        const int pdulen = sms_form_encode(form, "1234", part);
        EXPECT_EQ(pdulen, pdu_buffers.pdulen);
        // Behind "00", first octet, reference, "04A12143", PID, DCS, and for a single message
        // the validity period.
        lengths.push_back(pdu_buffers.pdupacket[form.parts > 0 ? 9 : 10]);
    }
    return lengths;
}

TEST(SmsFormEncode, BuildsEachPart) {
    pdu_buffers_reset();
    EXPECT_EQ(user_data_lengths("Hello", SMS_CODING_BIT7), std::vector<int>({5}));
    EXPECT_EQ(user_data_lengths(std::string(161, 'a'), SMS_CODING_BIT7),
              std::vector<int>({160, 15}));
    EXPECT_EQ(user_data_lengths(repeated(E_ACUTE, 71), SMS_CODING_BIT7),
              std::vector<int>({140, 14}));
    EXPECT_EQ(user_data_lengths(repeated(E_ACUTE, 70), OTHER_CODING), std::vector<int>({140}));
}

TEST(SmsFormEncode, SingleMessageIsTheSameAsPduEncode) {
    pdu_buffers_reset();
    SmsForm form;
    sms_form_from_text(reinterpret_cast<const uint8_t *>("hellohello"), 10, SMS_CODING_BIT7, &form);
    sms_form_encode(form, "+15550100123", 1);
    EXPECT_EQ(packet_hex(), "0011000B915155100021F30000000AE8329BFD4697D9EC37");
}

}  // namespace
