/*
 * Gathers what a run leaves behind: it saves audio per telephone line, scans or tails a log file,
 * and prints the collected texts. The functions share no state, and the vectors they return can go
 * to print_summary() as they are. A log that cannot be opened reads as empty, so it gives no lines
 * and no error.
 */
#include "sim_report.h"

#include <deque>
#include <filesystem>
#include <fstream>

#include "sim_calls.h"

namespace {

constexpr const char *SANITIZER_MARKS[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                           "runtime error:", "WARNING: AddressSanitizer"};
// At 8 samples per millisecond, 98400 samples become 12300 ms; a rest of under 8 samples is
// dropped.
constexpr uint64_t SAMPLES_PER_MS = 8;

}  // namespace

std::vector<std::string> write_line_audio(SimAudio &audio, int lines, const std::string &dir) {
    std::vector<std::string> out;
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    for (int line = 0; line < lines; ++line) {
        const std::string path = dir + "/line" + std::to_string(line) + ".wav";
        const uint64_t samples = audio.heard(line).size();
        const std::string name = "line " + std::to_string(line) + ": ";
        if (!audio.save_wav(line, path)) {
            out.push_back(name + "cannot write " + path);
            continue;
        }
        out.push_back(name + seconds_text(samples / SAMPLES_PER_MS) + " of audio in " + path);
    }
    return out;
}

std::vector<std::string> sanitizer_findings(const std::string &log_path) {
    std::vector<std::string> found;
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) {
        for (const char *mark : SANITIZER_MARKS) {
            if (line.find(mark) == std::string::npos) continue;
            found.push_back(line);
            // One entry per log line, even when two marks match it.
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
        // Dropping the oldest line here keeps at most "count" lines between reads, however long
        // the file is.
        if (kept.size() > count) kept.pop_front();
    }
    return {kept.begin(), kept.end()};
}

void print_summary(FILE *out, const std::vector<std::string> &lines, bool colour) {
    std::fprintf(out, "\n%sSummary%s\n", colour ? "\033[1m" : "", colour ? "\033[0m" : "");
    for (const std::string &line : lines) std::fprintf(out, "  %s\n", line.c_str());
    std::fflush(out);
}
