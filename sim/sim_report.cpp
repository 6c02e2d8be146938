/*
 * Makes the material for the end of a run: it saves what each line heard as WAV files, measures
 * how much of it was sound, picks telling lines out of log files and prints the summary. The
 * functions share no state and mostly return lines of text.
 */
#include "sim_report.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>

#include "media/alaw.h"
#include "sim_calls.h"
#include "sim_wav.h"

namespace {

constexpr const char *SANITIZER_MARKS[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                           "runtime error:", "WARNING: AddressSanitizer"};
constexpr uint64_t SAMPLES_PER_MS = 8;
constexpr size_t SOUND_BLOCK_SAMPLES = 80;  // 10 ms
constexpr int SOUND_THRESHOLD = 256;        // of 32767: -42 dB

}  // namespace

// A block counts whole as soon as one sample passes the threshold, and a short last block counts
// as a full one. 200 samples (25 ms) with sound throughout make 3 blocks, so 3 * 80 / 8 = 30 ms.
uint64_t sound_ms(const std::vector<uint8_t> &samples) {
    uint64_t blocks = 0;
    for (size_t at = 0; at < samples.size(); at += SOUND_BLOCK_SAMPLES) {
        const size_t end = std::min(samples.size(), at + SOUND_BLOCK_SAMPLES);
        const bool loud =
            std::any_of(samples.begin() + static_cast<std::ptrdiff_t>(at),
                        samples.begin() + static_cast<std::ptrdiff_t>(end), [](uint8_t code) {
                            // A-law has no code for exact zero, so silence decodes to small values
                            // of either sign; the threshold keeps them from counting as sound.
                            const int value = alaw2linear(code);
                            return value > SOUND_THRESHOLD || value < -SOUND_THRESHOLD;
                        });
        blocks += loud ? 1 : 0;
    }
    return blocks * SOUND_BLOCK_SAMPLES / SAMPLES_PER_MS;
}

std::vector<std::string> write_line_audio(SimAudio &audio, int lines, const std::string &dir) {
    std::vector<std::string> out;
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    for (int line = 0; line < lines; ++line) {
        const std::string path = dir + "/line" + std::to_string(line) + ".wav";
        const std::vector<uint8_t> heard = audio.heard(line);
        const std::string name = "line " + std::to_string(line) + ": ";
        // A failed write costs only this line's file: it gets its own message and the loop goes
        // on.
        if (!write_alaw_wav(path, heard)) {
            out.push_back(name + "cannot write " + path);
            continue;
        }
        // One byte is one sample, so 8000 bytes are 1000 ms.
        out.push_back(name + seconds_text(heard.size() / SAMPLES_PER_MS) + " of audio, " +
                      seconds_text(sound_ms(heard)) + " of it sound, in " + path);
    }
    return out;
}

// Each matching log line is listed once, even if it holds several marks. A log that cannot be
// opened gives an empty list.
std::vector<std::string> sanitizer_findings(const std::string &log_path) {
    std::vector<std::string> found;
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) {
        for (const char *mark : SANITIZER_MARKS) {
            if (line.find(mark) == std::string::npos) continue;
            found.push_back(line);
            break;
        }
    }
    return found;
}

std::vector<std::string> last_lines(const std::string &path, size_t count) {
    std::deque<std::string> kept;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        kept.push_back(line);
        // Dropping the oldest line at once keeps memory to count + 1 lines however long the file
        // is; a count of 0 leaves nothing.
        if (kept.size() > count) kept.pop_front();
    }
    return {kept.begin(), kept.end()};
}

void print_summary(FILE *out, const std::vector<std::string> &lines, bool colour) {
    std::fprintf(out, "\n%sSummary%s\n", colour ? "\033[1m" : "", colour ? "\033[0m" : "");
    for (const std::string &line : lines) std::fprintf(out, "  %s\n", line.c_str());
    std::fflush(out);
}
