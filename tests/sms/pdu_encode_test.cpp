// SMS-SUBMIT PDUs, single and as parts of a concatenated message, octet for octet.
#include "sms/pdu_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sms/pdu_buffers.h"
#include "sms/text_conversion.h"
#include "sms_test_hex.h"
#include "support/log_capture.h"

namespace {

// Service-centre length 0, the first octet, message reference 0.
constexpr const char *SINGLE = "001100";
// Differs from SINGLE in the first octet, 0x41 against 0x11: bit 0x40 announces a user data
// header, and bit 0x10 is clear, so no validity period follows the coding. The expected part PDUs
// therefore go straight from the coding to the user data length.
constexpr const char *CONCATENATED = "004100";
// Destination +15550100123: 11 digits, international, semi-octets.
constexpr const char *TO_INTERNATIONAL = "0B915155100021F3";
// Protocol identifier 0, coding, validity period 5 minutes.
constexpr const char *UCS2_5_MINUTES = "000800";
constexpr const char *BIT7_5_MINUTES = "000000";

class PduEncode : public ::testing::Test {
  protected:
    void SetUp() override { pdu_buffers_reset(); }
};

// ---- single messages ----

struct SingleCase {
    const char *name;
    std::string data;
    // Counts septets for SMS_DATA_BIT7 and octets for SMS_DATA_UCS2. The UTF-8 cases pass 0 and
    // still get their text encoded, since there the terminating null marks the end.
    int data_len;
    const char *number;
    int kind;
    std::string pdu;  // hexadecimal
};

class PduEncodeSingle : public PduEncode, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(PduEncodeSingle, BuildsTheOctets) {
    const SingleCase &c = GetParam();
    // Octets of the previous PDU must not survive: fill the buffer first.
    std::memset(pdu_buffers.pdupacket, 0xEE, sizeof pdu_buffers.pdupacket);
    const int length =
        pdu_encode(reinterpret_cast<const uint8_t *>(c.data.c_str()), c.data_len, c.number, c.kind);
    EXPECT_EQ(packet_hex(), c.pdu);
    EXPECT_EQ(length, static_cast<int>(c.pdu.size() / 2));
    EXPECT_EQ(pdu_buffers.pdulen, length);
    for (int i = length; i < PDU_PACKET_SIZE; ++i)
        ASSERT_EQ(pdu_buffers.pdupacket[i], 0) << "octet " << i << " not zeroed";
}

// U+4F60 is the three UTF-8 octets E4 BD A0 but two octets in UCS-2, so 70 of them make 140
// octets, the 0x8C in the user data length of both cut cases.
const std::string UCS2_70_CHINESE = repeated("4F60", 70);

// Numbers are stored with the digits of each pair swapped: "10086" has length 05 and becomes 01 80
// F6, the F filling the odd half. A plus sign selects type 0x91 instead of 0xA1 and is not counted
// as a digit. The two bad UTF-8 texts end differently: "ab" before a C3 without its continuation
// octet is lost with the rest, while "ab" before the lead F0 is kept and sent as 00610062.
INSTANTIATE_TEST_SUITE_P(
    Examples, PduEncodeSingle,
    ::testing::Values(
        SingleCase{"Utf8Hi", "Hi", 0, "+15550100123", SMS_DATA_UTF8,
                   "0011000B915155100021F30008000400480069"},
        SingleCase{"NationalEvenDigits", "", 0, "1234", SMS_DATA_UTF8,
                   std::string(SINGLE) + "04A12143" + UCS2_5_MINUTES + "00"},
        SingleCase{"NationalOddDigits", "", 0, "10086", SMS_DATA_UTF8,
                   std::string(SINGLE) + "05A10180F6" + UCS2_5_MINUTES + "00"},
        // Each pair of digits is read as a hexadecimal number.
        SingleCase{"HexadecimalDigits", "", 0, "1a*5", SMS_DATA_UTF8,
                   std::string(SINGLE) + "04A1A105" + UCS2_5_MINUTES + "00"},
        SingleCase{"NoNumber", "", 0, "", SMS_DATA_UCS2,
                   std::string(SINGLE) + "00A1" + UCS2_5_MINUTES + "00"},
        SingleCase{"PlusAlone", "", 0, "+", SMS_DATA_UCS2,
                   std::string(SINGLE) + "0091" + UCS2_5_MINUTES + "00"},
        SingleCase{"Ucs2Octets", std::string("\x00\x48\x00\x69", 4), 4, "+15550100123",
                   SMS_DATA_UCS2,
                   std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "04" + "00480069"},
        // Seven characters packed in 7 octets carry a user data length of 7 septets.
        SingleCase{
            "Bit7Septets", "\x41\xE1\x90\x58\x34\x1E\x01", 7, "+15550100123", SMS_DATA_BIT7,
            std::string(SINGLE) + TO_INTERNATIONAL + BIT7_5_MINUTES + "07" + "41E19058341E01"},
        SingleCase{
            "Bit7TenSeptetsInNineOctets", "\xE8\x32\x9B\xFD\x46\x97\xD9\xEC\x37", 10,
            "+15550100123", SMS_DATA_BIT7,
            std::string(SINGLE) + TO_INTERNATIONAL + BIT7_5_MINUTES + "0A" + "E8329BFD4697D9EC37"},
        // 80 Chinese characters are cut to the first 70 (140 octets).
        SingleCase{
            "Utf8CutTo70Characters", repeated("\xE4\xBD\xA0", 80), 0, "+15550100123", SMS_DATA_UTF8,
            std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "8C" + UCS2_70_CHINESE},
        SingleCase{
            "Ucs2CutTo140Octets", repeated("\x4F\x60", 75), 150, "+15550100123", SMS_DATA_UCS2,
            std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "8C" + UCS2_70_CHINESE},
        SingleCase{"Utf8Empty", "", 0, "+15550100123", SMS_DATA_UTF8,
                   std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "00"},
        // A broken sequence leaves an empty text: still a well-formed PDU.
        SingleCase{"Utf8BrokenSequence", "ab\xC3\x41", 0, "+15550100123", SMS_DATA_UTF8,
                   std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "00"},
        // An unusable lead octet keeps what came before it.
        SingleCase{"Utf8BadLead", "ab\xF0\x9F\x98\x80z", 0, "+15550100123", SMS_DATA_UTF8,
                   std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "04" + "00610062"},
        SingleCase{"OtherKindCarriesNothing", "Hi", 2, "+15550100123", 5,
                   std::string(SINGLE) + TO_INTERNATIONAL + UCS2_5_MINUTES + "00"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PduEncode, TheTpduLengthIsOneLessThanPdulen) {
    EXPECT_EQ(pdu_encode(reinterpret_cast<const uint8_t *>("Hi"), 0, "+15550100123", SMS_DATA_UTF8),
              19);
    // The 19 octets are 3 up to the message reference, 8 for the number, 3 for protocol, coding
    // and validity, 1 length octet and 4 of text. The service-centre octet in front is not part of
    // the TPDU, which leaves 18.
    EXPECT_EQ(pdu_buffers.pdulen - 1, 18);
}

TEST_F(PduEncode, ConversionFailuresAreLogged) {
    LogCapture log;
    pdu_encode(reinterpret_cast<const uint8_t *>("\xC3\x41"), 0, "1", SMS_DATA_UTF8);
    pdu_encode(reinterpret_cast<const uint8_t *>("a\xF0"), 0, "1", SMS_DATA_UTF8);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.count(4, "convert fail SEQ\n"), 1);
    EXPECT_EQ(log.count(4, "convert fail 0xF0 0xE0\n"), 1);
}

TEST_F(PduEncode, Bit7TakesAtMost160Septets) {
    const std::vector<uint8_t> packed(200, 0x55);
    pdu_encode(packed.data(), 200, "1", SMS_DATA_BIT7);
    // Index 9 follows 3 opening octets, 3 for the one-digit number (length, type, F1) and 3 for
    // protocol, coding and validity. 160 septets are 1120 bits, exactly the 140 octets expected
    // below; the other 40 septets are dropped.
    EXPECT_EQ(pdu_buffers.pdupacket[9], 160);  // the user data length octet
    EXPECT_EQ(pdu_buffers.pdulen, 10 + 140);
}

TEST_F(PduEncode, TheLongestNumberKeeps255Digits) {
    const std::string number = "+" + std::string(300, '1');
    pdu_encode(reinterpret_cast<const uint8_t *>(""), 0, number.c_str(), SMS_DATA_UTF8);
    // The digit count is a single octet, so 300 digits are cut to 255, which take 128 octets at
    // indexes 5 to 132. The four octets after them are protocol, coding, validity and a user data
    // length of 0.
    EXPECT_EQ(pdu_buffers.pdupacket[3], 255);
    EXPECT_EQ(pdu_buffers.pdupacket[4], 0x91);
    EXPECT_EQ(pdu_buffers.pdupacket[4 + 128], 0xF1);  // the odd last digit and its filler
    EXPECT_EQ(pdu_buffers.pdulen, 5 + 128 + 4);
}

// ---- parts of a concatenated message ----

struct PartCase {
    const char *name;
    std::string data;
    int kind;
    int total_parts;
    int part;
    // Counts the header as well: 7 septets of it for SMS_DATA_BIT7, 6 octets for the other kinds.
    // data_octets leaves the header out.
    int user_data_length;
    int data_octets;  // what pdu_udh_encode returns
};

class PduEncodePart : public PduEncode, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PduEncodePart, CarriesItsShareBehindTheHeader) {
    const PartCase &c = GetParam();
    const auto *data = reinterpret_cast<const uint8_t *>(c.data.data());
    const int written = pdu_udh_encode(data, static_cast<int>(c.data.size()), "+15550100123",
                                       c.kind, c.total_parts, c.part);
    EXPECT_EQ(written, c.data_octets);
    const std::string head = std::string(CONCATENATED) + TO_INTERNATIONAL + "00" +
                             (c.kind == SMS_DATA_BIT7 ? "00" : "08");
    const std::string pdu = packet_hex();
    ASSERT_EQ(pdu.substr(0, head.size()), head);
    const uint8_t *ud_length = pdu_buffers.pdupacket + head.size() / 2;
    EXPECT_EQ(ud_length[0], c.user_data_length);
    // Header length 5, then element 0 (concatenation with an 8-bit reference) of 3 octets:
    // reference 0, the number of parts and this part.
    const uint8_t header[] = {
        0x05, 0x00, 0x03, 0x00, static_cast<uint8_t>(c.total_parts), static_cast<uint8_t>(c.part)};
    EXPECT_EQ(hex_of(ud_length + 1, 6), hex_of(header, 6));
    EXPECT_EQ(pdu_buffers.pdulen, static_cast<int>(head.size() / 2) + 1 + 6 + c.data_octets);
}

// The letters cycle, so a part cut one character too early or too late gives different octets;
// position 153, where a second 7-bit part starts, is 'x'.
std::string ascii_text(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// Bit7SecondOfTwo: 300 - 153 leaves 147 characters, with the header's 7 septets 154; 147 * 7 + 1
// fill bit is 1030 bits, hence 129 octets. UCS-2 parts hold 134 octets, so 300 octets split into
// 134, 134 and 32, and the last has length 6 + 32 = 38.
INSTANTIATE_TEST_SUITE_P(
    Examples, PduEncodePart,
    ::testing::Values(
        // 153 characters: 7 + 153 septets, 6 + 134 octets.
        PartCase{"Bit7FirstOfTwo", ascii_text(300), SMS_DATA_BIT7, 2, 1, 160, 134},
        PartCase{"Bit7SecondOfTwo", ascii_text(300), SMS_DATA_BIT7, 2, 2, 154, 129},
        // The 8 characters beyond 153: 57 bits in 8 octets.
        PartCase{"Bit7SecondOf161", ascii_text(161), SMS_DATA_BIT7, 2, 2, 15, 8},
        PartCase{"Ucs2FirstOfThree", ascii_text(300), SMS_DATA_UCS2, 3, 1, 140, 134},
        PartCase{"Ucs2SecondOfThree", ascii_text(300), SMS_DATA_UCS2, 3, 2, 140, 134},
        PartCase{"Ucs2ThirdOfThree", ascii_text(300), SMS_DATA_UCS2, 3, 3, 38, 32},
        // A part beyond the data carries the header alone.
        PartCase{"Bit7BeyondTheData", ascii_text(10), SMS_DATA_BIT7, 2, 2, 7, 0},
        PartCase{"Ucs2BeyondTheData", ascii_text(10), SMS_DATA_UCS2, 2, 3, 6, 0},
        PartCase{"PartZero", ascii_text(10), SMS_DATA_UCS2, 2, 0, 6, 0},
        PartCase{"OtherKind", ascii_text(10), SMS_DATA_UTF8, 2, 1, 6, 0}),
    [](const auto &p) { return std::string(p.param.name); });

// The 6 header octets are 48 bits and septets start at multiples of 7, so one fill bit moves the
// text to bit 49. 'h' (0x68) shifted up by one gives D0, and 5 * 7 + 1 = 36 bits need 5 octets.
// The length 0C is 7 + 5 septets.
TEST_F(PduEncode, Bit7PartIsPackedAfterAFillBit) {
    pdu_udh_encode(reinterpret_cast<const uint8_t *>("hello"), 5, "+15550100123", SMS_DATA_BIT7, 1,
                   1);
    EXPECT_EQ(packet_hex(), std::string(CONCATENATED) + TO_INTERNATIONAL + "0000" + "0C" +
                                "050003000101" + "D06536FB0D");
}

TEST_F(PduEncode, Ucs2PartCopiesItsOctets) {
    // 67 characters are the 134 octets of the first part, so part 2 holds just the last two octets
    // and its length is 6 + 2 = 8.
    const std::string ucs2 = repeated(std::string("\x00\x61", 2), 67) + "\x4F\x60";
    pdu_udh_encode(reinterpret_cast<const uint8_t *>(ucs2.data()), 136, "1234", SMS_DATA_UCS2, 2,
                   2);
    EXPECT_EQ(packet_hex(),
              std::string(CONCATENATED) + "04A12143" + "0008" + "08" + "050003000202" + "4F60");
}

TEST_F(PduEncode, Bit7PartMatchesTheSameTextPackedBehindAHeader) {
    const std::string text = ascii_text(300);
    pdu_udh_encode(reinterpret_cast<const uint8_t *>(text.data()), 300, "1", SMS_DATA_BIT7, 2, 2);
    uint8_t expected[140];
    // The 300 characters less the 153 of part 1. dst_len goes in as the room in the buffer and
    // comes back as the octets written; the last argument is the fill bit.
    int src_len = 147;
    int dst_len = sizeof expected;
    asciitobit7(reinterpret_cast<const uint8_t *>(text.data()) + 153, &src_len, expected, &dst_len,
                1);
    ASSERT_EQ(dst_len, 129);
    const int ud = pdu_buffers.pdulen - dst_len;
    EXPECT_EQ(hex_of(pdu_buffers.pdupacket + ud, dst_len), hex_of(expected, dst_len));
}

}  // namespace
