/*
 * Builds A-law WAV files in memory and takes the samples back out of WAV or raw bytes. Writing
 * goes through alaw_wav_bytes, which lays out the whole file before write_alaw_wav stores it.
 * Reading loads the file up to a size limit, then alaw_samples_of decides by the leading tags
 * whether to walk WAV chunks or take the bytes as they are. The numbers in the headers are put
 * together byte by byte, so the result does not depend on the byte order of the machine.
 */
#include "sim_wav.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t FMT_CHUNK_SIZE = 18;  // a non-PCM format: with the extension size, 0
constexpr uint32_t FACT_CHUNK_SIZE = 4;
constexpr uint16_t BITS_PER_SAMPLE = 8;

void put_le16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_le32(std::vector<uint8_t> &out, uint32_t value) {
    // Lowest byte first: 8000 is 0x1f40 and goes out as 40 1f 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The array type admits only four-letter literals with their ending null, which is not written.
void put_tag(std::vector<uint8_t> &out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

uint16_t get_le16(const uint8_t *in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

uint32_t get_le32(const uint8_t *in) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after shifting by 24.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

bool tag_is(const uint8_t *in, const char (&tag)[5]) {
    return std::memcmp(in, tag, 4) == 0;
}

// The fmt chunk of an A-law file: 8000 Hz, one channel, 8 bits.
bool format_is_alaw(const uint8_t *fmt, uint32_t size, std::string &error) {
    // The fields read below end at offset 16, so a shorter chunk must be turned away before any of
    // them is touched.
    if (size < 16) {
        error = "WAV format chunk too short";
        return false;
    }
    if (get_le16(fmt) != WAV_FORMAT_ALAW || get_le16(fmt + 2) != 1 ||
        get_le32(fmt + 4) != WAV_SAMPLE_RATE || get_le16(fmt + 14) != BITS_PER_SAMPLE) {
        error = "not an A-law WAV file of 8000 Hz and one channel";
        return false;
    }
    return true;
}

// Walks the chunks of a RIFF/WAVE file.
bool wav_data(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &samples,
              std::string &error) {
    bool format_seen = false;
    // The walk starts behind "RIFF", the file size and "WAVE"; the caller has made sure these 12
    // bytes exist.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t *chunk = bytes.data() + at;
        const uint32_t size = get_le32(chunk + 4);
        // The loop condition guarantees at least 8 bytes from here, so the subtraction cannot
        // wrap, whereas adding a huge size to the position could where size_t has 32 bits.
        if (size > bytes.size() - at - 8) {
            error = "WAV chunk runs past the end of the file";
            return false;
        }
        if (tag_is(chunk, "fmt ")) {
            if (!format_is_alaw(chunk + 8, size, error)) return false;
            format_seen = true;
        } else if (tag_is(chunk, "data")) {
            if (!format_seen) {
                error = "WAV data before its format";
                return false;
            }
            samples.assign(chunk + 8, chunk + 8 + size);
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte it does not
        // count: a size of 5 moves on by 14.
        at += 8 + static_cast<size_t>(size) + (size & 1u);
    }
    error = "WAV file without data";
    return false;
}

}  // namespace

std::vector<uint8_t> alaw_wav_bytes(const std::vector<uint8_t> &samples) {
    const auto count = static_cast<uint32_t>(samples.size());
    const uint32_t padding = count & 1u;
    std::vector<uint8_t> out;
    out.reserve(64 + samples.size());
    put_tag(out, "RIFF");
    // Counts everything after this field: 160 samples give 4 + 26 + 12 + 168 = 210, in a file of
    // 218 bytes.
    put_le32(out, 4 + (8 + FMT_CHUNK_SIZE) + (8 + FACT_CHUNK_SIZE) + (8 + count + padding));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_le32(out, FMT_CHUNK_SIZE);
    put_le16(out, WAV_FORMAT_ALAW);
    put_le16(out, 1);                // channels
    put_le32(out, WAV_SAMPLE_RATE);  // samples per second
    put_le32(out, WAV_SAMPLE_RATE);  // bytes per second
    put_le16(out, 1);                // bytes per sample frame
    put_le16(out, BITS_PER_SAMPLE);
    put_le16(out, 0);  // no format extension
    put_tag(out, "fact");
    put_le32(out, FACT_CHUNK_SIZE);
    put_le32(out, count);
    put_tag(out, "data");
    // The padding byte is left out here, though the RIFF size includes it, so a reader gets back
    // exactly the samples written.
    put_le32(out, count);
    out.insert(out.end(), samples.begin(), samples.end());
    if (padding != 0) out.push_back(0);
    return out;
}

bool write_alaw_wav(const std::string &path, const std::vector<uint8_t> &samples) {
    const std::vector<uint8_t> bytes = alaw_wav_bytes(samples);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out a write error still hidden by the buffer; a file that could not be
    // opened also ends up false here.
    return static_cast<bool>(file.flush());
}

bool alaw_samples_of(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &samples,
                     std::string &error) {
    // The length is tested first to keep both tag reads inside the bytes. Anything else is raw
    // audio, so an empty input succeeds with no samples.
    if (bytes.size() >= 12 && tag_is(bytes.data(), "RIFF") && tag_is(bytes.data() + 8, "WAVE"))
        return wav_data(bytes, samples, error);
    samples = bytes;
    return true;
}

bool read_alaw_file(const std::string &path, std::vector<uint8_t> &samples, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, shorter block makes read fail but still leaves its count: 5000 bytes arrive as
    // 4096 and 904, and the next pass gets 0 and ends.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        // Checked after each block, so an oversized file is given up at most one block past the
        // limit instead of being loaded whole.
        if (bytes.size() > WAV_MAX_FILE_BYTES) {
            error = path + " is too large";
            return false;
        }
    }
    return alaw_samples_of(bytes, samples, error);
}
