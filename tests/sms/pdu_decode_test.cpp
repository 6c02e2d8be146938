// SMS-DELIVER PDUs decoded into an SmsRecord, well-formed ones and damaged ones.
#include "sms/pdu_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sms/pdu_buffers.h"
#include "sms_test_hex.h"

namespace {

// Service centre +8613800250: length 7 (the type octet included), international.
constexpr const char *SERVICE_CENTRE = "0791683108200505";
constexpr const char *FROM_INTERNATIONAL = "0B915155100021F3";  // +15550100123
constexpr const char *FROM_NATIONAL = "05810180F6";             // 10086
constexpr const char *STAMP = "90102031540023";                 // 2009-01-02 13:45:00 +32
constexpr const char *STAMP_TEXT = "2009-01-02 13:45:00 +32";
constexpr const char *ZERO_STAMP_TEXT = "2000-00-00 00:00:00 +00";

struct DecodeCase {
    const char *name;
    std::string hex;
    int first_octet;
    int sca_type;
    int pid;
    int dcs;
    std::string sender;
    std::string timestamp;
    std::string text;
};

class PduDecode : public ::testing::TestWithParam<DecodeCase> {
  protected:
    void SetUp() override { pdu_buffers_reset(); }
};

TEST_P(PduDecode, FillsTheRecord) {
    const DecodeCase &c = GetParam();
    SmsRecord record{};
    EXPECT_EQ(pdu_decode_to_utf8(c.hex.c_str(), &record), 0);
    EXPECT_EQ(record.first_octet, c.first_octet);
    EXPECT_EQ(record.sca_type, c.sca_type);
    EXPECT_EQ(record.pid, c.pid);
    EXPECT_EQ(record.dcs, c.dcs);
    ASSERT_LT(strnlen(record.sender, sizeof record.sender), sizeof record.sender);
    ASSERT_LT(strnlen(record.timestamp, sizeof record.timestamp), sizeof record.timestamp);
    ASSERT_LT(strnlen(record.text, sizeof record.text), sizeof record.text);
    EXPECT_EQ(record.sender, c.sender);
    EXPECT_EQ(record.timestamp, c.timestamp);
    EXPECT_EQ(record.text, c.text);
}

std::string deliver(const std::string &sca, const std::string &from, int dcs,
                    const std::string &stamp, const std::string &ud_length, const std::string &ud) {
    const uint8_t coding = static_cast<uint8_t>(dcs);
    return sca + "04" + from + "00" + hex_of(&coding, 1) + stamp + ud_length + ud;
}

const std::string NI_HAO = "\xE4\xBD\xA0\xE5\xA5\xBD";

INSTANTIATE_TEST_SUITE_P(
    WellFormed, PduDecode,
    ::testing::Values(
        DecodeCase{"Ucs2",
                   deliver(SERVICE_CENTRE, FROM_INTERNATIONAL, 0x08, STAMP, "04", "4F60597D"), 4,
                   0x91, 0, 8, "+15550100123", STAMP_TEXT, NI_HAO},
        // No service-centre address: nothing is skipped.
        DecodeCase{"Bit7NoServiceCentre",
                   deliver("00", FROM_NATIONAL, 0x00, STAMP, "05", "E8329BFD06"), 4, 0, 0, 0,
                   "10086", STAMP_TEXT, "hello"},
        DecodeCase{"LowerCaseHex",
                   deliver("00", "05810180f6", 0x00, STAMP, "0a", "e8329bfd4697d9ec37"), 4, 0, 0, 0,
                   "10086", STAMP_TEXT, "hellohello"},
        DecodeCase{"EightBitStopsAtZero",
                   deliver("00", FROM_NATIONAL, 0x04, STAMP, "04", "41420043"), 4, 0, 0, 4, "10086",
                   STAMP_TEXT, "AB"},
        // The coding is compared as a whole value: 0x18 is not read as UCS-2.
        DecodeCase{"OtherCodingCopiesOctets",
                   deliver("00", FROM_NATIONAL, 0x18, STAMP, "04", "48690069"), 4, 0, 0, 0x18,
                   "10086", STAMP_TEXT, "Hi"},
        DecodeCase{"NegativeZone", deliver("00", FROM_NATIONAL, 0x00, "9010203154002A", "00", ""),
                   4, 0, 0, 0, "10086", "2009-01-02 13:45:00 -22", ""},
        // The protocol identifier is kept as received, ahead of the coding.
        DecodeCase{"ProtocolIdentifier",
                   "0004" + std::string(FROM_NATIONAL) + "7F08" + STAMP + "02" + "0041", 4, 0, 0x7F,
                   8, "10086", STAMP_TEXT, "A"},
        // The user data header is not examined: it decodes as the start of the text.
        DecodeCase{
            "HeaderIsText",
            "0044" + std::string(FROM_NATIONAL) + "0008" + STAMP + "0A" + "05000300020100480069",
            0x44, 0, 0, 8, "10086", STAMP_TEXT, "\xD4\x80\xCC\x80\xC8\x81Hi"},
        // Only the last "f" is a filler; any type other than 0x91 gets no "+".
        DecodeCase{"EvenDigitsAndUnknownType", deliver("00", "04D021F3", 0x00, STAMP, "00", ""), 4,
                   0, 0, 0, "123", STAMP_TEXT, ""}),
    [](const auto &p) { return std::string(p.param.name); });

const std::string FULL_UCS2 =
    deliver(SERVICE_CENTRE, FROM_INTERNATIONAL, 0x08, STAMP, "04", "4F60597D");

INSTANTIATE_TEST_SUITE_P(
    Damaged, PduDecode,
    ::testing::Values(
        DecodeCase{"Empty", "", 0, 0, 0, 0, "", ZERO_STAMP_TEXT, ""},
        // Missing octets read as zero: the text ends early.
        DecodeCase{"CutInTheText", FULL_UCS2.substr(0, FULL_UCS2.size() - 4), 4, 0x91, 0, 8,
                   "+15550100123", STAMP_TEXT, "\xE4\xBD\xA0"},
        DecodeCase{"CutInTheSender", "00040B915155", 4, 0, 0, 0, "+155500000000", ZERO_STAMP_TEXT,
                   ""},
        // An odd final digit makes an octet of its own (0x0F here).
        DecodeCase{"OddLength",
                   "00040581"
                   "0180F",
                   4, 0, 0, 0, "1008f0", ZERO_STAMP_TEXT, ""},
        // A pair that is not hexadecimal reads as zero.
        DecodeCase{"NotHexadecimal",
                   "00040581"
                   "01XXF6",
                   4, 0, 0, 0, "10006", ZERO_STAMP_TEXT, ""},
        DecodeCase{"Garbage", "G1H2-+:;zz", 0, 0, 0, 0, "", ZERO_STAMP_TEXT, ""},
        // The service-centre length points past the PDU.
        DecodeCase{"ServiceCentreTooLong", "FF91" + FULL_UCS2, 0, 0x91, 0, 0, "", ZERO_STAMP_TEXT,
                   ""},
        // 255 digits: the sender is cut to 63 characters.
        DecodeCase{"SenderTooLong", "0004FF91" + repeated("11", 128), 4, 0, 0, 0,
                   "+" + std::string(62, '1'), ZERO_STAMP_TEXT, ""},
        DecodeCase{"SenderCountPastTheEnd", "0004FF9121", 4, 0, 0, 0, "+12" + std::string(60, '0'),
                   ZERO_STAMP_TEXT, ""},
        // Time-stamp nibbles that are not decimal still fit the field.
        DecodeCase{"StampNotDecimal",
                   deliver("00", FROM_NATIONAL, 0x00, "FFFFFFFFFFFFFF", "00", ""), 4, 0, 0, 0,
                   "10086", "20ff-ff-ff ff:ff:ff -715", ""},
        // The longest texts: UCS-2 stops at 220 octets on a whole character (73 of 3 octets),
        // 7-bit at 220 characters, other codings at 221 octets.
        DecodeCase{"Ucs2TextTooLong",
                   deliver("00", FROM_NATIONAL, 0x08, STAMP, "FF", repeated("41", 255)), 4, 0, 0, 8,
                   "10086", STAMP_TEXT, repeated("\xE4\x85\x81", 73)},
        DecodeCase{"Bit7TextTooLong",
                   deliver("00", FROM_NATIONAL, 0x00, STAMP, "FF", repeated("FF", 224)), 4, 0, 0, 0,
                   "10086", STAMP_TEXT, std::string(220, '\x7F')},
        DecodeCase{"RawTextTooLong",
                   deliver("00", FROM_NATIONAL, 0x04, STAMP, "FF", repeated("41", 255)), 4, 0, 0, 4,
                   "10086", STAMP_TEXT, std::string(221, 'A')},
        // Beyond the 1024 octets of the scratch buffer the text is ignored.
        DecodeCase{"LongerThanTheScratchBuffer", FULL_UCS2 + repeated("41", 2000), 4, 0x91, 0, 8,
                   "+15550100123", STAMP_TEXT, NI_HAO}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(PduStrtoul, ConvertsPairsAndZeroesTheRest) {
    pdu_buffers_reset();
    uint8_t *octets = pdu_strtoul(repeated("AB", 600).c_str());
    EXPECT_EQ(octets, pdu_buffers.octets);
    EXPECT_EQ(octets[599], 0xAB);
    octets = pdu_strtoul("0a1BC");
    EXPECT_EQ(hex_of(octets, 4), "0A1B0C00");
    for (int i = 3; i < PDU_OCTETS_SIZE; ++i) ASSERT_EQ(octets[i], 0) << "octet " << i;
}

TEST(PduStrtoul, StopsAtTheScratchBuffer) {
    pdu_buffers_reset();
    const uint8_t *octets = pdu_strtoul(repeated("7F", PDU_OCTETS_SIZE + 10).c_str());
    EXPECT_EQ(octets[PDU_OCTETS_SIZE - 1], 0x7F);
    EXPECT_EQ(pdu_strtoul(nullptr)[0], 0);
}

TEST(PduDecodeRecord, OverwritesEveryField) {
    pdu_buffers_reset();
    SmsRecord record;
    std::memset(&record, 'x', sizeof record);
    pdu_decode_to_utf8("00", &record);
    EXPECT_STREQ(record.sender, "");
    EXPECT_STREQ(record.timestamp, ZERO_STAMP_TEXT);
    EXPECT_STREQ(record.text, "");
    EXPECT_EQ(pdu_decode_to_utf8(FULL_UCS2.c_str(), nullptr), 0);
}

}  // namespace
