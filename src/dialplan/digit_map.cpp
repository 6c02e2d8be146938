#include "dialplan/digit_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dialplan/plan_text.h"
#include "platform/chars.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/file_owner.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

// The largest count a map line may give; any count that no map can hold ends the map anyway.
constexpr int64_t MAP_COUNT_MAX = INT32_MAX;

DigitMapState &state() {
    static DigitMapState instance;
    return instance;
}

// What happened to one map line.
enum class LineResult { converted, does_not_fit, bad_count };

// Appends the text of a map line without a comma: copied unchanged.
LineResult append_copied_line(std::string_view line, char (&out)[DIGIT_MAP_SIZE], size_t &used) {
    if (line.size() > DIGIT_MAP_SIZE - 1 - used) return LineResult::does_not_fit;
    if (!line.empty()) std::memcpy(out + used, line.data(), line.size());
    used += line.size();
    out[used] = '\0';
    return LineResult::converted;
}

// Appends the rule made from one map line at `used`; nothing is written unless it fits.
// A line "prefix, count": the prefix is the text after leading white space up to the first
// blank or the comma; the count, read in base 0 after the comma, gives as many "x".
LineResult append_map_line(std::string_view line, char (&out)[DIGIT_MAP_SIZE], size_t &used) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) return append_copied_line(line, out, used);
    size_t start = 0;
    while (start < comma && char_is_space(line[start])) ++start;
    size_t end = start;
    while (end < comma && !char_is_space(line[end])) ++end;
    const std::string_view prefix = line.substr(start, end - start);
    const std::string count_text(line.substr(comma + 1));
    const std::optional<int64_t> count =
        parse_config_number(count_text.c_str(), 0, 0, MAP_COUNT_MAX, "digit map count");
    if (!count) return LineResult::bad_count;
    const size_t room = DIGIT_MAP_SIZE - 1 - used;
    const size_t zero = prefix.empty() || prefix[0] != '0' ? 1 : 0;
    const size_t fixed = zero + prefix.size() + 2;  // the "0", the prefix and ":|"
    if (fixed > room || static_cast<uint64_t>(*count) > room - fixed)
        return LineResult::does_not_fit;
    const size_t wildcards = static_cast<size_t>(*count);
    char *at = out + used;
    if (zero != 0) *at++ = '0';
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    at += prefix.size();
    std::memset(at, 'x', wildcards);
    at += wildcards;
    std::memcpy(at, ":|", 2);
    at += 2;
    *at = '\0';
    used = static_cast<size_t>(at - out);
    return LineResult::converted;
}

// The map file opened for reading, or -1: absent (silently), or refused with one line because
// another local user could have put it in the folder or could change it (a link, something
// else than a regular file, a stranger's file, a file that others may write).
int open_trusted_map(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno != ELOOP) return -1;
    struct stat info {};
    const char *refusal = nullptr;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        refusal = "not a regular file";
    else if (!owner_trusted(info.st_uid))
        refusal = "owned by another user";
    else if ((info.st_mode & S_IWOTH) != 0)
        refusal = "writable by others";
    if (refusal == nullptr) return fd;
    ATA_LOG(2, "FAILED: %s refused: %s", path.c_str(), refusal);
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

const DigitMapState &digit_map_state() {
    return state();
}

void reset_digit_map() {
    std::memset(&state(), 0, sizeof state());
}

int parse_dial_plan(const char *text, char (&out)[DIGIT_MAP_SIZE]) {
    out[0] = '\0';
    if (text == nullptr) return 0;
    const std::string_view map(text);
    size_t used = 0;
    size_t line_start = 0;
    int line_number = 1;
    while (line_start <= map.size()) {
        size_t line_end = map.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = map.size();
        const LineResult result =
            append_map_line(map.substr(line_start, line_end - line_start), out, used);
        if (result == LineResult::does_not_fit)
            ATA_LOG(2, "FAILED: digit map longer than %zu characters, cut before line %d",
                    DIGIT_MAP_SIZE - 1, line_number);
        // A count out of range has had its "FAILED" line from the number reader.
        if (result != LineResult::converted) break;
        line_start = line_end + 1;
        ++line_number;
    }
    return static_cast<int>(used);
}

void load_digit_map() {
    DigitMapState &map = state();
    std::memset(map.d_plan_b, 0, sizeof map.d_plan_b);
    const std::string path = root_path(DIGIT_MAP_PATH);
    const int fd = open_trusted_map(path);
    if (fd < 0) return;
    // One byte more than is used tells a longer file from one of exactly 4095 bytes.
    char text[DIGIT_MAP_READ_MAX + 2] = {};
    const ssize_t got = read(fd, text, DIGIT_MAP_READ_MAX + 1);
    close(fd);
    if (got <= 0) {
        ATA_LOG(4, "No digit map loaded!");
        return;
    }
    if (static_cast<size_t>(got) > DIGIT_MAP_READ_MAX) {
        // The line that the limit cuts is dropped; when the byte after the limit is its line
        // feed, the line is whole and kept.
        const bool line_ends_at_limit = text[DIGIT_MAP_READ_MAX] == '\n';
        text[DIGIT_MAP_READ_MAX] = '\0';
        if (!line_ends_at_limit) {
            char *last_feed = std::strrchr(text, '\n');
            if (last_feed != nullptr)
                last_feed[1] = '\0';
            else
                text[0] = '\0';
        }
        ATA_LOG(2, "FAILED: %s longer than %zu bytes, read up to its last whole line", path.c_str(),
                DIGIT_MAP_READ_MAX);
    }
    parse_dial_plan(text, map.d_plan_b);
    map.digit_map_loaded = 1;
}

int use_load_digit_map() {
    const char *use = getsyscfg("USE_LOADED_DIGIT_MAP");
    return use != nullptr && std::strcmp(use, "1") == 0 && state().digit_map_loaded == 1 ? 1 : 0;
}

void get_digit_map(char (&out)[DIGIT_MAP_SIZE], const char *plan) {
    out[0] = '\0';
    const bool whole = append_plan_text(out, sizeof out,
                                        bounded_text(state().d_plan_b, sizeof state().d_plan_b)) &&
                       append_plan_text(out, sizeof out, plan != nullptr ? plan : "");
    if (!whole)
        ATA_LOG(
            2,
            "FAILED: digit map and plan longer than %zu characters, cut after the last whole rule",
            DIGIT_MAP_SIZE - 1);
}
