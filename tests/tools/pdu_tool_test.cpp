// ata-tool pdu, run in-process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "sms/pdu_buffers.h"
#include "tool_run.h"

namespace {

// Runs ata-tool pdu in-process and compares its output with PDUs written out by hand. Three tables
// of cases drive the parameterised fixtures: encode cases expect one AT+CMGS line per PDU, decode
// cases the record as JSON, and usage cases status 2 with the help text on the error stream. All
// of them derive from PduTool, whose SetUp() resets the PDU buffers before each test. Small
// constants and helpers build the long hex strings, so the expected octets can be checked piece by
// piece.
ToolRun run_pdu(std::vector<std::string> args) {
    return run_tool(pdu_command, "pdu", std::move(args));
}

std::string repeated(const std::string &text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

class PduTool : public ::testing::Test {
  protected:
    // The cases share one process, and every multi-part case that expects reference 0 must get it
    // whatever ran before, so no test may depend on what an earlier one left in the buffers.
    void SetUp() override { pdu_buffers_reset(); }
};

// ---- encode ----

struct EncodeCase {
    // Becomes part of the test's name through the generator at the end of the instantiation, so it
    // must be unique in its table and made of letters and digits.
    const char *name;
    std::vector<std::string> args;
    // The complete expected output, with a newline after each PDU, so an extra part fails as well.
    std::string lines;
};

// Inherits PduTool for the reset and WithParamInterface for the case; the latter is what makes
// GetParam() available.
class PduToolEncode : public PduTool, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(PduToolEncode, PrintsOneLinePerPdu) {
    const EncodeCase &c = GetParam();
    // GetParam() returns a const reference, so the arguments are copied before the action is put
    // in front of them.
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "encode");
    const ToolRun run = run_pdu(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.lines);
    EXPECT_EQ(run.err, "");
}

// 0B is the number of digits, 11, and 91 marks an international number. The digits follow in
// swapped pairs, with F filling up the odd last one: 15, 55, 01, 00, 12, 3F become 51 55 10 00 21
// F3.
const std::string TO = "0B915155100021F3";  // +15550100123
// 153, 147 and 8 times 'a' packed behind a fill bit.
const std::string PACKED_153_A = "C2" + repeated("E170381C0E87C3", 19);
// The 6-octet header takes 48 bits, so one fill bit brings the text to a 7-bit boundary at 49.
// With it the first 'a' (0x61) becomes C2, and each further eight fill 7 octets. Here 147 = 1 + 18
// * 8 + 2, and the last two give E1 30.
const std::string PACKED_147_A = "C2" + repeated("E170381C0E87C3", 18) + "E130";
// One 'a' with the fill bit, then seven in 49 bits, which need 7 octets; the last octet holds a
// single bit of text.
const std::string PACKED_8_A = "C2E170381C0E8701";
const std::string NI = "\xE4\xBD\xA0";  // U+4F60

// 71 times "\xC3\xA9" to "1" as UCS-2 parts: 67 characters, then 4 (reference 0, 2 parts).
const std::string UCS2_PARTS_OF_71_E_ACUTE =
    "AT+CMGS=148 00410001A1F100088C050003000201" + repeated("00E9", 67) + "\n" +
    "AT+CMGS=22 00410001A1F100080E050003000202" + repeated("00E9", 4) + "\n";

// The number after AT+CMGS= counts the octets behind the leading 00, the empty service centre. For
// "Hi" to +15550100123 these are 2 for the first octet and reference, 8 for the address, 4 for
// protocol, coding, validity and length, and 4 of text: 18. A part starts with 41 instead of 11
// and has no validity octet. In 7-bit text the user data length counts septets including 7 for the
// header, so 153 characters give A0 (160) and 8 give 0F; in UCS-2 it counts octets.
INSTANTIATE_TEST_SUITE_P(
    Examples, PduToolEncode,
    ::testing::Values(
        EncodeCase{"Kind3",
                   {"--kind", "3", "+15550100123", "Hi"},
                   "AT+CMGS=18 0011000B915155100021F30008000400480069\n"},
        EncodeCase{"Kind3IsTheDefault",
                   {"+15550100123", "Hi"},
                   "AT+CMGS=18 0011000B915155100021F30008000400480069\n"},
        EncodeCase{"OptionAfterTheArguments",
                   {"+15550100123", "Hi", "--kind", "3"},
                   "AT+CMGS=18 0011000B915155100021F30008000400480069\n"},
        EncodeCase{
            "Kind3CutTo70Characters",
            {"1234", repeated("\xC3\xA9", 71)},
            "AT+CMGS=150 00110004A12143000800" + std::string("8C") + repeated("00E9", 70) + "\n"},
        EncodeCase{"Kind3Empty", {"1234", ""}, "AT+CMGS=10 00110004A1214300080000\n"},
        // 80 Chinese characters: the first 70 fill the 140 octets.
        EncodeCase{"Kind3Cuts80ChineseCharactersTo70",
                   {"+15550100123", repeated(NI, 80)},
                   "AT+CMGS=154 001100" + TO + "000800" + "8C" + repeated("4F60", 70) + "\n"},
        // Seven characters take 7 octets and a user data length of 7.
        EncodeCase{"Kind4SevenCharacters",
                   {"--kind", "4", "+15550100123", "ABCDEFG"},
                   "AT+CMGS=21 001100" + TO + "000000" + "07" + "41E19058341E01\n"},
        EncodeCase{"Kind4Ascii",
                   {"--kind", "4", "+15550100123", "hellohello"},
                   "AT+CMGS=23 001100" + TO +
                       "000000"
                       "0A"
                       "E8329BFD4697D9EC37\n"},
        EncodeCase{"Kind4NotAscii",
                   {"--kind", "4", "1234", "caf\xC3\xA9"},
                   "AT+CMGS=18 00110004A121430008000800630061006600E9\n"},
        // 161 characters: 153 and 8 behind the header, reference 0, 2 parts.
        EncodeCase{"Kind4Parts",
                   {"--kind", "4", "+15550100123", std::string(161, 'a')},
                   "AT+CMGS=153 004100" + TO +
                       "0000"
                       "A0"
                       "050003000201" +
                       PACKED_153_A + "\n" + "AT+CMGS=27 004100" + TO +
                       "0000"
                       "0F"
                       "050003000202" +
                       PACKED_8_A + "\n"},
        // 300 characters: 153, then 147 with a user data length of 154.
        EncodeCase{"Kind4Ascii300",
                   {"--kind", "4", "+15550100123", std::string(300, 'a')},
                   "AT+CMGS=153 004100" + TO + "0000" + "A0" + "050003000201" + PACKED_153_A +
                       "\n" + "AT+CMGS=148 004100" + TO + "0000" + "9A" + "050003000202" +
                       PACKED_147_A + "\n"},
        EncodeCase{"Kind4Ucs2Parts",
                   {"--kind", "4", "1", repeated("\xC3\xA9", 71)},
                   UCS2_PARTS_OF_71_E_ACUTE},
        // Kind 2 sends ASCII as UCS-2 as well.
        EncodeCase{"Kind2Ascii",
                   {"--kind", "2", "+15550100123", "Hi"},
                   "AT+CMGS=18 0011000B915155100021F30008000400480069\n"},
        EncodeCase{"Kind2Single140Octets",
                   {"--kind", "2", "1", repeated("\xC3\xA9", 70)},
                   "AT+CMGS=149 001100"
                   "01A1F1000800"
                   "8C" +
                       repeated("00E9", 70) + "\n"},
        EncodeCase{
            "Kind2Parts", {"--kind", "2", "1", repeated("\xC3\xA9", 71)}, UCS2_PARTS_OF_71_E_ACUTE},
        // 300 octets of UCS-2: 134, 134, then 32 with a user data length of 38.
        EncodeCase{"Kind2Ucs2Of300Octets",
                   {"--kind", "2", "+15550100123", repeated(NI, 150)},
                   "AT+CMGS=153 004100" + TO + "0008" + "8C" + "050003000301" +
                       repeated("4F60", 67) + "\n" + "AT+CMGS=153 004100" + TO + "0008" + "8C" +
                       "050003000302" + repeated("4F60", 67) + "\n" + "AT+CMGS=51 004100" + TO +
                       "0008" + "26" + "050003000303" + repeated("4F60", 16) + "\n"},
        // "--" ends the options: the text may begin with "--".
        EncodeCase{"DoubleDash",
                   {"--", "1234", "--"},
                   "AT+CMGS=14 00110004A121430008000400"
                   "2D002D\n"}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- decode ----

struct DecodeCase {
    const char *name;
    // May be empty, which is still an argument: it decodes to a zero record, unlike a decode
    // without any argument, which is a usage error.
    std::string hex;
    // Without the final newline, which the test adds.
    std::string json;
};

class PduToolDecode : public PduTool, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PduToolDecode, PrintsTheRecordAsJson) {
    const DecodeCase &c = GetParam();
    const ToolRun run = run_pdu({"decode", c.hex});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.json + "\n");
    EXPECT_EQ(run.err, "");
}

// SMS-DELIVER from +15550100123, time stamp 2009-01-02 13:45:00 +32, with the coding and the
// user data given.
std::string deliver(const std::string &dcs, const std::string &ud_length, const std::string &ud) {
    // The literals are cut in the middle of an octet: the last 0 of the first one and the "4"
    // together are the first octet 04. The time stamp has swapped digits like the address, so 90
    // 10 20 is 09-01-02 and the closing 23 is the zone 32, a count of quarter hours.
    return "07916831082005050"
           "4"
           "0B915155100021F3"
           "00" +
           dcs + "90102031540023" + ud_length + ud;
}

std::string record(int dcs, const std::string &text_json) {
    // text_json is inserted as it is and must bring its own quotes and escapes. The other values
    // mirror deliver(): 145 is the 0x91 in front of the service centre number.
    return "{\"first_octet\": 4, \"sca_type\": 145, \"pid\": 0, \"dcs\": " + std::to_string(dcs) +
           ", \"sender\": \"+15550100123\", \"timestamp\": \"2009-01-02 13:45:00 +32\", "
           "\"text\": " +
           text_json + "}";
}

// The length given to deliver() follows the coding: "hellohello" has length 0A for its 10 septets
// although they fill 9 octets, while two UCS-2 characters have length 04. Coding 04 keeps the
// octets as they are, which lets the cases put quotes, control characters and values above 7F into
// the text. In the last case the type 81 yields a sender without a plus sign, and the leading 00
// leaves sca_type at 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, PduToolDecode,
    ::testing::Values(
        DecodeCase{"Ucs2", deliver("08", "04", "4F60597D"),
                   record(8, "\"\xE4\xBD\xA0\xE5\xA5\xBD\"")},
        DecodeCase{"Bit7", deliver("00", "0A", "E8329BFD4697D9EC37"), record(0, "\"hellohello\"")},
        // A surrogate pair decodes to two three-octet sequences: escaped, they read back as
        // the one character.
        DecodeCase{"SurrogatePair", deliver("08", "04", "D83DDE00"),
                   record(8, "\"\\ud83d\\ude00\"")},
        DecodeCase{"Escapes", deliver("04", "05", "225C0A417F"),
                   record(4, "\"\\\"\\\\\\u000aA\\u007f\"")},
        // Raw octets that are not UTF-8 stand for the characters of their values.
        DecodeCase{"RawOctets", deliver("04", "03", "E94180"), record(4, "\"\\u00e9A\\u0080\"")},
        DecodeCase{
            "Empty", "",
            "{\"first_octet\": 0, \"sca_type\": 0, \"pid\": 0, \"dcs\": 0, \"sender\": \"\", "
            "\"timestamp\": \"2000-00-00 00:00:00 +00\", \"text\": \"\"}"},
        DecodeCase{"NationalSenderNoServiceCentre",
                   "000405810180F60000901020315400230"
                   "5E8329BFD06",
                   "{\"first_octet\": 4, \"sca_type\": 0, \"pid\": 0, \"dcs\": 0, \"sender\": "
                   "\"10086\", \"timestamp\": \"2009-01-02 13:45:00 +32\", \"text\": \"hello\"}"}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- usage ----

struct UsageCase {
    const char *name;
    // Passed on unchanged, with the action included, so a case can also leave the action out.
    std::vector<std::string> args;
};

class PduToolUsage : public PduTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PduToolUsage, ExitsWithTwoAndTheUsage) {
    const ToolRun run = run_pdu(GetParam().args);
    EXPECT_EQ(run.status, 2);
    // Nothing may reach the output on a usage error, so a script reading it never takes the help
    // text for a PDU.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: ata-tool pdu decode HEX\n"), std::string::npos) << run.err;
}

// Each case breaks one rule of the command line: the action, the number of arguments, the option
// and its value, or the form of the number. A number needs at least one digit, may start with a
// plus sign and holds nothing else but digits, 255 of them at most; the 256 here are just past
// that limit.
INSTANTIATE_TEST_SUITE_P(
    Errors, PduToolUsage,
    ::testing::Values(UsageCase{"NoAction", {}}, UsageCase{"UnknownAction", {"show"}},
                      UsageCase{"DecodeWithoutHex", {"decode"}},
                      UsageCase{"DecodeTwoHex", {"decode", "00", "00"}},
                      UsageCase{"EncodeNothing", {"encode"}},
                      UsageCase{"EncodeWithoutText", {"encode", "1234"}},
                      UsageCase{"EncodeExtra", {"encode", "1234", "Hi", "there"}},
                      UsageCase{"KindOutOfRange", {"encode", "--kind", "5", "1234", "Hi"}},
                      UsageCase{"KindNotANumber", {"encode", "--kind", "x", "1234", "Hi"}},
                      UsageCase{"KindWithoutValue", {"encode", "1234", "Hi", "--kind"}},
                      UsageCase{"UnknownOption", {"encode", "--verbose", "1234", "Hi"}},
                      UsageCase{"EmptyNumber", {"encode", "", "Hi"}},
                      UsageCase{"PlusAlone", {"encode", "+", "Hi"}},
                      UsageCase{"NumberWithLetters", {"encode", "+1555x", "Hi"}},
                      UsageCase{"NumberWithBlanks", {"encode", "1 555", "Hi"}},
                      UsageCase{"NumberTooLong", {"encode", std::string(256, '1'), "Hi"}}),
    [](const auto &p) { return std::string(p.param.name); });

// The same usage text as for an error, but asked for, so it goes to the output with status 0.
TEST_F(PduTool, HelpGoesToTheOutput) {
    const ToolRun run = run_pdu({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: ata-tool pdu decode HEX\n", 0), 0u);
    EXPECT_NE(run.out.find("--kind 4"), std::string::npos);
}

// 255 is the largest digit count that fits the one-octet address length, FF; the plus sign is not
// counted. The digits make 127 full pairs and a last F1, so 128 octets, and with 4 in front, 4
// behind and 4 of text the total is 140.
TEST_F(PduTool, TheLongestNumberIsEncoded) {
    const ToolRun run = run_pdu({"encode", "+" + std::string(255, '1'), "Hi"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("AT+CMGS=140 001100FF91" + repeated("11", 127) + "F1", 0), 0u);
}

}  // namespace
