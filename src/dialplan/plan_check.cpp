/*
 * Checks a dial plan or the text of a digit map and gives back the first fault with its place and
 * a message, or nothing when none is found. A plan is split at "|" and each rule passes its length
 * and pattern tests from left to right, with the position carried along so that a fault counts
 * characters from 1 over the whole plan. A map is read line by line, and its faults carry the line
 * number instead. The given text is only read.
 */
#include "dialplan/plan_check.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialplan/dial_limits.h"

namespace {

constexpr uint64_t MAP_COUNT_MAX = 2147483647;

bool dialled_character(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+';
}

// The fault of one pattern that begins at `start` (1-based) of the plan.
std::optional<PlanFault> pattern_fault(std::string_view pattern, size_t start) {
    bool in_class = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const size_t at = start + i;
        if (in_class) {
            // Classes do not nest: a "[" inside a class is refused like any other character
            // outside the dialled set and "-".
            if (c == ']')
                in_class = false;
            else if (!dialled_character(c) && c != '-')
                return PlanFault{at, "a class holds a character that no key dials"};
            continue;
        }
        if (c == '[') {
            in_class = true;
        } else if (c == ']') {
            return PlanFault{at, "a \"]\" without its \"[\""};
        } else if (c == 'T') {
            if (i + 1 != pattern.size())
                return PlanFault{at, "\"T\" before the end of the pattern"};
        } else if (c == '.') {
            // The dot may be last or stand directly before a final "T": in "9.T" it is at index 1
            // and 1 + 2 equals the size 3.
            if (i + 1 != pattern.size() && !(i + 2 == pattern.size() && pattern[i + 1] == 'T'))
                return PlanFault{at, "\".\" before the end of the pattern"};
        } else if (!dialled_character(c) && c != 'x' && c != 'X') {
            return PlanFault{at, "a pattern character that no key dials"};
        }
    }
    if (in_class) return PlanFault{start + pattern.find('['), "a class \"[\" without its \"]\""};
    return std::nullopt;
}

std::optional<PlanFault> rule_fault(std::string_view rule, size_t start) {
    // The limit covers pattern, ":" and action together, because match_plan_rules leaves out a
    // rule that its matching fields cannot hold.
    if (rule.size() > DIAL_RULE_MAX) return PlanFault{start, "a rule longer than 127 characters"};
    const size_t colon = rule.find(':');
    const std::string_view pattern = rule.substr(0, colon);
    if (pattern.empty()) {
        if (colon == std::string_view::npos) return PlanFault{start, "an empty rule"};
        return PlanFault{start, "a rule without a pattern"};
    }
    // The action of a rule without ":" is the whole rule: only the pattern is checked.
    return pattern_fault(pattern, start);
}

}  // namespace

std::optional<PlanFault> dial_plan_fault(std::string_view plan) {
    size_t start = 0;
    while (start < plan.size()) {
        size_t end = plan.find('|', start);
        if (end == std::string_view::npos) end = plan.size();
        // In "9x|5a" the second rule starts at index 3 and is passed as 4, so the "a" is reported
        // at 5. A "|" at the very end adds no empty rule, but "||" does.
        if (const auto fault = rule_fault(plan.substr(start, end - start), start + 1)) return fault;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<PlanFault> digit_map_fault(std::string_view map) {
    size_t start = 0;
    for (size_t line = 1; start < map.size(); ++line) {
        size_t end = map.find('\n', start);
        if (end == std::string_view::npos) end = map.size();
        const std::string text(map.substr(start, end - start));
        start = end + 1;
        // A skipped line still counts in the line number.
        if (text.empty()) continue;
        const size_t comma = text.find(',');
        if (comma == std::string::npos) {
            // Such a line is copied as it stands, so without its own "|" it would run into the
            // next rule.
            if (text.back() != '|')
                return PlanFault{line, "a line without a comma must end with \"|\""};
            continue;
        }
        const char *count = text.c_str() + comma + 1;
        while (*count == ' ' || *count == '\t') ++count;
        char *after = nullptr;
        // Base 0 reads "010" as 8 and "0x10" as 16. A value too large for the type comes back as
        // its maximum and fails the range test below.
        const unsigned long long value = std::strtoull(count, &after, 0);
        // strtoull accepts a minus sign and wraps the value, so the sign is tested separately.
        const bool digits = after != count && *count != '-';
        while (after != nullptr && (*after == ' ' || *after == '\t' || *after == '\r')) ++after;
        if (!digits || *after != '\0' || value > MAP_COUNT_MAX)
            return PlanFault{line, "a count that is no number from 0 to 2147483647 ends the map"};
    }
    return std::nullopt;
}
