#include "dialplan/digit_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dialplan/plan_text.h"
#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr const char *DIGIT_MAP_PATH = "/tmp/digit_map";
// Counts above this are larger than any map and are kept at this value.
constexpr uint64_t COUNT_SATURATED = uint64_t{1} << 40;

DigitMapState &state() {
    static DigitMapState instance;
    return instance;
}

int digit_value(char c) {
    if (char_is_digit(c)) return c - '0';
    return char_to_lower(c) - 'a' + 10;
}

// The count of a map line, read as strtoul reads an unsigned number in base 0 (decimal,
// "0x" hexadecimal, leading-zero octal) but never past the end of the line.  A negative
// count wraps around to a huge number there; here it saturates.
uint64_t map_count(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && char_is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i + 2 < text.size() && text[i] == '0' && char_to_lower(text[i + 1]) == 'x' &&
        char_is_xdigit(text[i + 2])) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const bool usable = base == 16 ? char_is_xdigit(text[i])
                                       : char_is_digit(text[i]) && digit_value(text[i]) < base;
        if (!usable) break;
        if (value < COUNT_SATURATED) value = value * static_cast<uint64_t>(base) + digit_value(text[i]);
    }
    if (value > COUNT_SATURATED || (negative && value != 0)) return COUNT_SATURATED;
    return value;
}

// Appends the rule made from one map line at `used`; false (nothing written) when it does
// not fit the map.
bool append_map_line(std::string_view line, char (&out)[DIGIT_MAP_SIZE], size_t &used) {
    const size_t room = DIGIT_MAP_SIZE - 1 - used;
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        if (line.size() > room) return false;
        if (!line.empty()) std::memcpy(out + used, line.data(), line.size());
        used += line.size();
        out[used] = '\0';
        return true;
    }
    size_t start = 0;
    while (start < comma && char_is_space(line[start])) ++start;
    size_t end = start;
    while (end < comma && !char_is_space(line[end])) ++end;
    const std::string_view prefix = line.substr(start, end - start);
    const uint64_t count = map_count(line.substr(comma + 1));
    const size_t zero = prefix.empty() || prefix[0] != '0' ? 1 : 0;
    if (zero + prefix.size() + count + 2 > room) return false;
    char *at = out + used;
    if (zero != 0) *at++ = '0';
    if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
    at += prefix.size();
    std::memset(at, 'x', static_cast<size_t>(count));
    at += count;
    std::memcpy(at, ":|", 2);
    at += 2;
    *at = '\0';
    used = static_cast<size_t>(at - out);
    return true;
}

}  // namespace

const DigitMapState &digit_map_state() { return state(); }

void reset_digit_map() { std::memset(&state(), 0, sizeof state()); }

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
        if (!append_map_line(map.substr(line_start, line_end - line_start), out, used)) {
            ATA_LOG(2, "FAILED: digit map longer than %zu characters, cut before line %d",
                    DIGIT_MAP_SIZE - 1, line_number);
            break;
        }
        line_start = line_end + 1;
        ++line_number;
    }
    return static_cast<int>(used);
}

void load_digit_map() {
    DigitMapState &map = state();
    std::memset(map.d_plan_b, 0, sizeof map.d_plan_b);
    const std::string path = root_path(DIGIT_MAP_PATH);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
        text[DIGIT_MAP_READ_MAX] = '\0';
        char *last_feed = std::strrchr(text, '\n');
        if (last_feed != nullptr)
            last_feed[1] = '\0';
        else
            text[0] = '\0';
        ATA_LOG(2, "FAILED: %s longer than %zu bytes, its last line is dropped", path.c_str(),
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
    const bool whole = append_plan_text(out, sizeof out, bounded_text(state().d_plan_b,
                                                                      sizeof state().d_plan_b)) &&
                       append_plan_text(out, sizeof out, plan != nullptr ? plan : "");
    if (!whole)
        ATA_LOG(2, "FAILED: digit map and plan longer than %zu characters, cut after the last whole rule",
                DIGIT_MAP_SIZE - 1);
}
