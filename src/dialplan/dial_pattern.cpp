#include "dialplan/dial_pattern.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "dialplan/plan_text.h"
#include "platform/config_number.h"
#include "platform/log.h"

namespace {

constexpr size_t npos = std::string_view::npos;

bool is_wildcard_char(char c) {
    return c == 'x' || c == 'X';
}

unsigned code_of(char c) {
    return static_cast<unsigned char>(c);
}

// A bound of a prefix-test class: the decimal number at the start of `text` (white space and
// a sign in front allowed, anything after the digits ignored, no digits at all giving 0).  A
// bound beyond the range of an int is refused (one "FAILED" line) and fails the class.
std::optional<int64_t> class_bound(std::string_view text) {
    const std::string bound(text);
    return parse_config_number(bound.c_str(), 10, INT32_MIN, INT32_MAX, "dial class bound");
}

// A class of the whole-number test, given as the text between "[" and "]".  A listed
// character accepts itself; a "-" followed by a character ranges from the character before it
// (code 0 at the start of the class) to the character after it: it accepts every code above
// the lower bound up to the higher one.  The character after the "-" is used up by the range.
bool class_accepts(std::string_view list, char dialled) {
    const unsigned code = code_of(dialled);
    unsigned previous = 0;
    size_t i = 0;
    while (i < list.size()) {
        if (list[i] == '-' && i + 1 < list.size()) {
            const unsigned bound = code_of(list[i + 1]);
            if (code > std::min(previous, bound) && code <= std::max(previous, bound)) return true;
            previous = bound;
            i += 2;
        } else {
            if (code == code_of(list[i])) return true;
            previous = code_of(list[i]);
            ++i;
        }
    }
    return false;
}

// Where the walk of the whole-number test stopped.
struct WholeWalk {
    bool rejected;  // a pattern character refused the dialled character
    size_t pattern_at;
    size_t digits_at;
};

// Walks pattern and digits together while digits are left, the pattern has not ended and the
// pattern character is not ".".  An unterminated class ends at the pattern's end.
WholeWalk walk_whole(std::string_view pattern, std::string_view digits) {
    size_t p = 0;
    size_t d = 0;
    while (d < digits.size() && p < pattern.size() && pattern[p] != '.') {
        if (pattern[p] == '[') {
            const size_t close = pattern.find(']', p + 1);
            const size_t end = close == npos ? pattern.size() : close;
            if (!class_accepts(pattern.substr(p + 1, end - p - 1), digits[d])) return {true, p, d};
            p = close == npos ? pattern.size() : close + 1;
        } else if (is_wildcard_char(pattern[p]) || pattern[p] == digits[d]) {
            ++p;
        } else {
            return {true, p, d};
        }
        ++d;
    }
    return {false, p, d};
}

bool rest_is_dot_end(std::string_view rest) {
    return rest == "." || rest == ".T";
}

}  // namespace

bool pattern_has_wildcard(std::string_view pattern) {
    return pattern.find_first_of("xX") != npos;
}

bool pattern_is_plain_prefix(std::string_view pattern) {
    return pattern.find_first_of("xX[") == npos;
}

int matched_prefix(std::string_view pattern, std::string_view digits) {
    size_t p = 0;
    size_t d = 0;
    bool last_was_wildcard = false;
    while (p < pattern.size() && d < digits.size()) {
        if (pattern[p] == '[') {
            const size_t close = pattern.find(']', p + 1);
            if (close == npos) return 0;
            const size_t dash = pattern.substr(0, close).find('-', p + 1);
            if (dash == npos) return 0;
            const std::optional<int64_t> lo = class_bound(pattern.substr(p + 1, dash - p - 1));
            if (!lo) return 0;
            const std::optional<int64_t> hi =
                class_bound(pattern.substr(dash + 1, close - dash - 1));
            if (!hi) return 0;
            const int64_t value = static_cast<int64_t>(code_of(digits[d])) - '0';
            if (value < std::min(*lo, *hi) || value > std::max(*lo, *hi)) return 0;
            p = close + 1;
            last_was_wildcard = false;
        } else if (is_wildcard_char(pattern[p])) {
            ++p;
            last_was_wildcard = true;
        } else if (pattern[p] == digits[d]) {
            ++p;
            last_was_wildcard = false;
        } else {
            return 0;
        }
        ++d;
    }
    if (last_was_wildcard) return 0;
    return p == pattern.size() || is_wildcard_char(pattern[p]) ? 1 : 0;
}

int matched_whole(std::string_view pattern, std::string_view digits) {
    const WholeWalk walk = walk_whole(pattern, digits);
    if (walk.rejected) return 0;
    const std::string_view rest = pattern.substr(walk.pattern_at);
    const bool digits_done = walk.digits_at == digits.size();
    if (rest.empty() && digits_done) return 1;
    if (rest_is_dot_end(rest)) return 2;
    if (rest == "T" && digits_done) return 2;
    return 0;
}

int get_matching_prefix(std::string_view pattern, std::string_view digits, char *out,
                        size_t out_size) {
    const WholeWalk walk = walk_whole(pattern, digits);
    if (walk.rejected) return 0;
    const std::string_view rest = pattern.substr(walk.pattern_at);
    int result = 0;
    if (rest.empty() && (walk.digits_at == digits.size() || !pattern_has_wildcard(pattern)))
        result = 1;
    else if (rest_is_dot_end(rest))
        result = 2;
    else if (rest == "T")
        return 2;
    if (result == 0) return 0;
    if (!copy_whole_text(out, out_size, digits)) {
        ATA_LOG(2, "FAILED: number of %zu characters does not fit %zu", digits.size(), out_size);
        return 0;
    }
    return result;
}
