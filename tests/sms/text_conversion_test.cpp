// The text conversions: UTF-8 and UCS-2, ASCII and packed 7-bit.
#include "sms/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sms_test_hex.h"
#include "support/log_capture.h"

namespace {

// The octets in this message are fixed text: the cases with 0xC0, 0x80 and 0xFF expect the same
// line as the one with 0xF0.
constexpr const char *LEAD_FAILURE = "convert fail 0xF0 0xE0\n";
constexpr const char *SEQUENCE_FAILURE = "convert fail SEQ\n";
// Filler for output buffers. An octet that still has this value was not written by the conversion.
constexpr uint8_t UNTOUCHED = 0xAA;

// ---- UTF-8 to UCS-2 ----

struct Utf8Case {
    const char *name;
    const char *utf8;  // hexadecimal
    // Passed in as dst_len, in octets; a UCS-2 character needs two.
    int capacity;
    const char *ucs2;  // hexadecimal
    // What src_len holds after the call. It stops behind the last character converted, and is 0
    // after a broken sequence even if good text came first.
    int consumed;
    const char *logged;  // null: nothing
};

class Utf8ToUcs2 : public ::testing::TestWithParam<Utf8Case> {};

// Both lengths work in two directions: src_len brings the octets available and returns those
// consumed, dst_len brings the capacity and returns the octets written. The result repeats the
// octets written.
TEST_P(Utf8ToUcs2, ConvertsWholeCharacters) {
    const Utf8Case &c = GetParam();
    const std::vector<uint8_t> src = octets_of(c.utf8);
    // The four extra octets let the check behind the output read inside the buffer even when the
    // capacity is full or zero.
    std::vector<uint8_t> dst(static_cast<size_t>(c.capacity) + 4, UNTOUCHED);
    int src_len = static_cast<int>(src.size());
    int dst_len = c.capacity;
    LogCapture log;
    const int result = utf8toucs2(src.data(), &src_len, dst.data(), &dst_len);
    const std::string expected = c.ucs2;
    EXPECT_EQ(hex_of(dst.data(), dst_len), expected);
    EXPECT_EQ(result, dst_len);
    EXPECT_EQ(src_len, c.consumed);
    // This compares addresses, which works because the table uses the same constant. A broken
    // sequence is left out of the check because the octets already converted are overwritten with
    // zeros: after "41E4BD41" dst_len is 0, yet dst[0] is 00 and no longer the filler.
    if (c.logged != SEQUENCE_FAILURE) {
        EXPECT_EQ(dst[static_cast<size_t>(dst_len)], UNTOUCHED) << "written beyond what it reports";
    }
    if (c.logged == nullptr) {
        EXPECT_TRUE(log.lines().empty());
    } else {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count(4, c.logged), 1);
    }
}

// "E4BDA0" gives 4F60: the lead octet supplies the top digit 4, and the low six bits of the other
// two, 3D and 20, supply F60. "C181" gives (1 << 6) | 1, which is 0041.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUcs2,
    ::testing::Values(
        Utf8Case{"Ascii", "4869", 140, "00480069", 2, nullptr},
        Utf8Case{"TwoOctets", "C3A9", 140, "00E9", 2, nullptr},
        Utf8Case{"ThreeOctets", "E0A080", 140, "0800", 3, nullptr},
        Utf8Case{"Chinese", "E4BDA0E5A5BD", 140, "4F60597D", 6, nullptr},
        // 0xC1 begins a two-octet sequence, an overlong one included.
        Utf8Case{"C1Lead", "C181", 140, "0041", 2, nullptr},
        Utf8Case{"BrokenContinuation", "C341", 140, "", 0, SEQUENCE_FAILURE},
        Utf8Case{"BrokenContinuationAfterGoodText", "41E4BD41", 140, "", 0, SEQUENCE_FAILURE},
        Utf8Case{"FourOctetLeadKeepsTheBeginning", "4142F09F9880", 140, "00410042", 2,
                 LEAD_FAILURE},
        Utf8Case{"C0Lead", "C080", 140, "", 0, LEAD_FAILURE},
        Utf8Case{"StrayContinuation", "4180", 140, "0041", 1, LEAD_FAILURE},
        Utf8Case{"FFLead", "FF", 140, "", 0, LEAD_FAILURE},
        // A sequence cut by the end of the text is left out, without a complaint.
        Utf8Case{"CutSequence", "41E4BD", 140, "0041", 1, nullptr},
        Utf8Case{"CapacityStopsBeforeTheNextCharacter", "E4BDA0E5A5BD", 2, "4F60", 3, nullptr},
        // An odd capacity holds whole characters only.
        Utf8Case{"OddCapacity", "414243", 3, "0041", 1, nullptr},
        Utf8Case{"NoCapacity", "41", 0, "", 0, nullptr},
        // A full output ends the conversion before a bad octet is examined.
        Utf8Case{"FullBeforeTheBadOctet", "41F0", 2, "0041", 1, nullptr}),
    [](const auto &p) { return std::string(p.param.name); });

// 0x41 and 0x42 are converted to four octets before 0x41 turns up where a continuation octet is
// due. Those four are then cleared, and the fifth keeps its filler.
TEST(Utf8ToUcs2Failure, LeavesNoConvertedOctets) {
    const uint8_t src[] = {0x41, 0x42, 0xE4, 0xBD, 0x41};
    uint8_t dst[8];
    std::memset(dst, UNTOUCHED, sizeof dst);
    int src_len = sizeof src;
    int dst_len = sizeof dst;
    EXPECT_EQ(utf8toucs2(src, &src_len, dst, &dst_len), 0);
    EXPECT_EQ(hex_of(dst, 5), "00000000AA");
}

// A refused call returns 0 as a failed one does, but leaves dst_len at the capacity instead of
// setting it to 0. A source length of zero counts as a refusal, so a caller must not take dst_len
// for the octets written when the result is 0.
TEST(Utf8ToUcs2Refusals, LeaveTheLengthsAlone) {
    const uint8_t src[] = {0x41};
    uint8_t dst[4] = {};
    int src_len = 0;
    int dst_len = 4;
    EXPECT_EQ(utf8toucs2(src, &src_len, dst, &dst_len), 0);
    EXPECT_EQ(src_len, 0);
    EXPECT_EQ(dst_len, 4);
    src_len = 1;
    EXPECT_EQ(utf8toucs2(nullptr, &src_len, dst, &dst_len), 0);
    EXPECT_EQ(utf8toucs2(src, &src_len, nullptr, &dst_len), 0);
    EXPECT_EQ(utf8toucs2(src, nullptr, dst, &dst_len), 0);
    EXPECT_EQ(utf8toucs2(src, &src_len, dst, nullptr), 0);
    EXPECT_EQ(src_len, 1);
    EXPECT_EQ(dst_len, 4);
}

// ---- UCS-2 to UTF-8 ----

struct Ucs2Case {
    const char *name;
    const char *ucs2;
    int capacity;
    const char *utf8;
    int consumed;
};

class Ucs2ToUtf8 : public ::testing::TestWithParam<Ucs2Case> {};

// The result is 0 for each of these cases, even when text was written, so the number of octets has
// to be read from dst_len. That differs from utf8toucs2, which returns it.
TEST_P(Ucs2ToUtf8, ConvertsUnitsThatFit) {
    const Ucs2Case &c = GetParam();
    std::vector<uint8_t> src = octets_of(c.ucs2);
    src.reserve(1);  // a buffer even for an empty text
    std::vector<uint8_t> dst(static_cast<size_t>(c.capacity) + 4, UNTOUCHED);
    int src_len = static_cast<int>(src.size());
    int dst_len = c.capacity;
    EXPECT_EQ(ucs2toutf8(src.data(), &src_len, dst.data(), &dst_len), 0);
    EXPECT_EQ(hex_of(dst.data(), dst_len), std::string(c.utf8));
    EXPECT_EQ(src_len, c.consumed);
    EXPECT_EQ(dst[static_cast<size_t>(dst_len)], UNTOUCHED) << "a terminator or more was added";
}

// In the case with capacity 5 the first character takes three octets, and the two left cannot hold
// the next, so src_len reports one unit, 2 octets. Each half of the surrogate pair becomes three
// octets of its own, six in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ucs2ToUtf8,
    ::testing::Values(Ucs2Case{"OneOctet", "0041", 8, "41", 2},
                      Ucs2Case{"Zero", "0000", 8, "00", 2},
                      Ucs2Case{"TwoOctets", "00E9", 8, "C3A9", 2},
                      Ucs2Case{"TwoOctetsHighest", "07FF", 8, "DFBF", 2},
                      Ucs2Case{"ThreeOctets", "0800", 8, "E0A080", 2},
                      Ucs2Case{"Chinese", "4F60597D", 8, "E4BDA0E5A5BD", 4},
                      // Surrogates are written as they stand, one by one.
                      Ucs2Case{"SurrogatesNotCombined", "D83DDE00", 8, "EDA0BDEDB880", 4},
                      Ucs2Case{"StopsBeforeACharacterThatDoesNotFit", "4F60597D", 5, "E4BDA0", 2},
                      Ucs2Case{"OddOctetLeftOut", "004100", 8, "41", 2},
                      Ucs2Case{"Empty", "", 8, "", 0}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- ASCII to 7-bit and back ----

struct Bit7Case {
    const char *name;
    std::string text;
    // The number of fill bits before the first septet. A header of 6 octets is 48 bits, and one
    // more bit reaches the next septet boundary at 49.
    int after_header;
    int capacity;
    // The coding that the call reports: 4 for packed septets, 2 when the text was not ASCII and
    // went out as UCS-2.
    int kind;
    const char *packed;  // hexadecimal
    // Text that is not ASCII is counted in source octets: the accented case has four characters
    // and reports 5.
    int chars;           // characters reported consumed
};

class AsciiToBit7 : public ::testing::TestWithParam<Bit7Case> {};

TEST_P(AsciiToBit7, PacksOrHandsOver) {
    const Bit7Case &c = GetParam();
    std::vector<uint8_t> dst(static_cast<size_t>(c.capacity) + 4, UNTOUCHED);
    int src_len = static_cast<int>(c.text.size());
    int dst_len = c.capacity;
    const auto *src = reinterpret_cast<const uint8_t *>(c.text.data());
    EXPECT_EQ(asciitobit7(src, &src_len, dst.data(), &dst_len, c.after_header), c.kind);
    EXPECT_EQ(hex_of(dst.data(), dst_len), std::string(c.packed));
    EXPECT_EQ(src_len, c.chars);
    EXPECT_EQ(dst[static_cast<size_t>(dst_len)], UNTOUCHED);
}

// With a fill bit, "@" (0x40) moves up by one and becomes 80. With a capacity of 3 octets there
// are 24 bits, enough for three septets (21 bits) but not for a fourth. In the last case 8 octets
// hold four UCS-2 characters, so 4 of the 202 source octets are consumed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiToBit7,
    ::testing::Values(Bit7Case{"Ten", "hellohello", 0, 140, 4, "E8329BFD4697D9EC37", 10},
                      // Seven characters take 49 bits: 7 octets, not 8.
                      Bit7Case{"SevenFitSeven", "ABCDEFG", 0, 140, 4, "41E19058341E01", 7},
                      Bit7Case{"EightFitSeven", "AAAAAAAA", 0, 140, 4, "C16030180C0683", 8},
                      Bit7Case{"FillBitFirst", "hello", 1, 140, 4, "D06536FB0D", 5},
                      Bit7Case{"FillBitOneCharacter", "@", 1, 140, 4, "80", 1},
                      Bit7Case{"Empty", "", 0, 140, 4, "", 0},
                      // Whole septets only within the capacity: 3 octets hold 3 septets.
                      Bit7Case{"CapacityStops", "AAAAAAAA", 0, 3, 4, "C16010", 3},
                      Bit7Case{"NotAsciiBecomesUcs2", "caf\xC3\xA9", 0, 140, 2, "00630061006600E9",
                               5},
                      Bit7Case{"NotAsciiBeyondTheLimit", std::string(200, 'a') + "\xC3\xA9", 0, 8,
                               2, "0061006100610061", 4}),
    [](const auto &p) { return std::string(p.param.name); });

// 160 septets are 1120 bits, exactly 140 octets.
TEST(AsciiToBit7Limit, At160CharactersPacksInto140Octets) {
    const std::string text(160, 'x');
    uint8_t dst[200];
    int src_len = 160;
    int dst_len = sizeof dst;
    EXPECT_EQ(
        asciitobit7(reinterpret_cast<const uint8_t *>(text.data()), &src_len, dst, &dst_len, 0),
        SMS_DATA_BIT7);
    EXPECT_EQ(src_len, 160);
    EXPECT_EQ(dst_len, 140);
}

// The kind is still 7-bit, but both lengths stay as passed in and the buffer is not written. A
// caller must check the source length before it reads dst_len as a packed size, and pack such a
// text part by part with bit7_pack.
TEST(AsciiToBit7Limit, Above160CharactersNothingIsPacked) {
    const std::string text(161, 'x');
    uint8_t dst[200];
    std::memset(dst, UNTOUCHED, sizeof dst);
    int src_len = 161;
    int dst_len = sizeof dst;
    EXPECT_EQ(
        asciitobit7(reinterpret_cast<const uint8_t *>(text.data()), &src_len, dst, &dst_len, 0),
        SMS_DATA_BIT7);
    EXPECT_EQ(src_len, 161);
    EXPECT_EQ(dst_len, 200);
    EXPECT_EQ(dst[0], UNTOUCHED);
}

// One fill bit and 153 septets are 1072 bits, exactly 134 octets. With the 6 header octets the
// part fills all 140.
TEST(Bit7Pack, A153CharacterPartFills134Octets) {
    const std::string text(153, 'x');
    uint8_t dst[134];
    int src_len = 153;
    int dst_len = sizeof dst;
    bit7_pack(reinterpret_cast<const uint8_t *>(text.data()), &src_len, dst, &dst_len, 1);
    EXPECT_EQ(src_len, 153);
    EXPECT_EQ(dst_len, 134);
}

// The second character shows the masking: 0xE9 cut to seven bits is 0x69, whose upper six bits
// give 34. With its top bit kept, the last octet would be 74.
TEST(Bit7Pack, UsesTheLowSevenBitsOfEachCharacter) {
    const uint8_t src[] = {0xC8, 0xE9};  // 'H' and 'i' with the top bit set
    uint8_t dst[4];
    int src_len = 2;
    int dst_len = sizeof dst;
    bit7_pack(src, &src_len, dst, &dst_len, 0);
    EXPECT_EQ(hex_of(dst, dst_len), "C834");
}

struct UnpackCase {
    const char *name;
    const char *packed;
    // The length is given in septets because octets do not settle it: 7 and 8 septets both take 7
    // octets.
    int septets;
    int capacity;
    std::string text;
};

class Bit7ToAscii : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(Bit7ToAscii, Unpacks) {
    const UnpackCase &c = GetParam();
    const std::vector<uint8_t> src = octets_of(c.packed);
    // The one extra octet shows that no terminator is added, even when the capacity is used up.
    std::vector<uint8_t> dst(static_cast<size_t>(c.capacity) + 1, UNTOUCHED);
    int src_len = c.septets;
    int dst_len = c.capacity;
    const int written = bit7toascii(src.data(), &src_len, dst.data(), &dst_len);
    EXPECT_EQ(written, static_cast<int>(c.text.size()));
    EXPECT_EQ(dst_len, written);
    EXPECT_EQ(std::string(dst.begin(), dst.begin() + written), c.text);
    EXPECT_EQ(dst[static_cast<size_t>(written)], UNTOUCHED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bit7ToAscii,
    ::testing::Values(UnpackCase{"Ten", "E8329BFD4697D9EC37", 10, 220, "hellohello"},
                      UnpackCase{"EightFromSeven", "C16030180C0683", 8, 220, "AAAAAAAA"},
                      UnpackCase{"CapacityStops", "E8329BFD4697D9EC37", 10, 4, "hell"},
                      UnpackCase{"NoSeptets", "E8", 0, 220, ""}),
    [](const auto &p) { return std::string(p.param.name); });

// Every character value, at every bit position of the stream, with and without a fill bit.
TEST(Bit7RoundTrip, EveryCharacterAtEveryOffset) {
    for (int fill = 0; fill <= 1; ++fill) {
        // The bit position repeats every 8 septets, so 24 characters run through the pattern three
        // times.
        for (int length = 1; length <= 24; ++length) {
            std::vector<uint8_t> text(static_cast<size_t>(length));
            for (int first = 0; first < 128; ++first) {
                // Neighbouring characters differ by 37, modulo 128: first = 100 is followed by 9.
                // As `first` runs from 0 to 127, each position takes every 7-bit value once.
                for (int i = 0; i < length; ++i)
                    text[i] = static_cast<uint8_t>((first + 37 * i) % 128);
                uint8_t packed[32];
                int src_len = length;
                int dst_len = sizeof packed;
                bit7_pack(text.data(), &src_len, packed, &dst_len, fill);
                // Adding 7 before the division rounds up to whole octets. The longest case, one
                // fill bit and 24 characters, gives 176 / 8 = 22 octets, which fits the 32 of
                // `packed`.
                ASSERT_EQ(dst_len, (fill + 7 * length + 7) / 8);
                // Without the fill bit the stream unpacks directly; with it, shift it out.
                uint8_t stream[33] = {};
                // Each octet drops its lowest bit and takes the lowest bit of the next octet as
                // its new top bit. The last octet has no successor, so its top bit stays 0.
                for (int i = 0; i < dst_len; ++i) {
                    stream[i] = static_cast<uint8_t>(packed[i] >> fill);
                    if (fill != 0 && i + 1 < dst_len)
                        stream[i] = static_cast<uint8_t>(stream[i] | (packed[i + 1] << 7));
                }
                uint8_t back[32];
                int septets = length;
                int capacity = sizeof back;
                ASSERT_EQ(bit7toascii(stream, &septets, back, &capacity), length);
                ASSERT_EQ(std::vector<uint8_t>(back, back + length), text)
                    << "length " << length << " fill " << fill;
            }
        }
    }
}

}  // namespace
