// The simulator's audio files: the A-law WAV it writes, and the files it accepts to feed.
#include "sim_wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le32_at(const Bytes &bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t le16_at(const Bytes &bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string tag_at(const Bytes &bytes, size_t at) {
    return std::string(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at) + 4);
}

TEST(SimWav, TheWrittenFileIsAlawAt8000HzMono) {
    const Bytes samples = {0xD5, 0x55, 0x2A, 0xAA, 0x01};
    const Bytes wav = alaw_wav_bytes(samples);
    ASSERT_EQ(wav.size(), 12u + 26u + 12u + 8u + 6u);  // the odd data chunk is padded
    EXPECT_EQ(tag_at(wav, 0), "RIFF");
    EXPECT_EQ(le32_at(wav, 4), wav.size() - 8);
    EXPECT_EQ(tag_at(wav, 8), "WAVE");
    EXPECT_EQ(tag_at(wav, 12), "fmt ");
    EXPECT_EQ(le32_at(wav, 16), 18u);
    EXPECT_EQ(le16_at(wav, 20), 6);      // A-law
    EXPECT_EQ(le16_at(wav, 22), 1);      // one channel
    EXPECT_EQ(le32_at(wav, 24), 8000u);  // samples per second
    EXPECT_EQ(le32_at(wav, 28), 8000u);  // bytes per second
    EXPECT_EQ(le16_at(wav, 32), 1);      // block
    EXPECT_EQ(le16_at(wav, 34), 8);      // bits per sample
    EXPECT_EQ(tag_at(wav, 38), "fact");
    EXPECT_EQ(le32_at(wav, 46), samples.size());
    EXPECT_EQ(tag_at(wav, 50), "data");
    EXPECT_EQ(le32_at(wav, 54), samples.size());
    EXPECT_EQ(Bytes(wav.begin() + 58, wav.begin() + 63), samples);

    Bytes read;
    std::string error;
    ASSERT_TRUE(alaw_samples_of(wav, read, error)) << error;
    EXPECT_EQ(read, samples);
}

// A file to feed is an A-law WAV file or raw A-law bytes; any other WAV file is refused with
// its reason, and no chunk is read past the end of the file.
TEST(SimWav, FilesToFeedAreCheckedBeforeUse) {
    const Bytes good = alaw_wav_bytes({1, 2, 3, 4});
    struct Case {
        const char *name;
        Bytes bytes;
        bool accepted;
        Bytes samples;
    };
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes truncated = good;
    truncated.resize(truncated.size() - 2);
    Bytes without_format = {'R', 'I', 'F', 'F', 0,   0, 0, 0, 'W', 'A', 'V',
                            'E', 'd', 'a', 't', 'a', 1, 0, 0, 0,   9,   0};
    const Case cases[] = {
        {"an A-law WAV file", good, true, {1, 2, 3, 4}},
        {"raw bytes", {9, 8, 7}, true, {9, 8, 7}},
        {"16-bit PCM", changed(20, 1), false, {}},
        {"two channels", changed(22, 2), false, {}},
        {"another sample rate", changed(25, 0x3E), false, {}},
        {"a data chunk longer than the file", truncated, false, {}},
        {"data before its format", without_format, false, {}},
        {"no data chunk", Bytes(good.begin(), good.begin() + 50), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes samples;
        std::string error;
        EXPECT_EQ(alaw_samples_of(c.bytes, samples, error), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(samples, c.samples);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
