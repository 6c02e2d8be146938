/*
 * Tries the rules of a plan in turn on a number and changes the number in place with the first one
 * that applies. Each rule passes its pattern test, then the prefix and suffix actions, then
 * erasure, then the star command. The number is written only on the way to a successful result, so
 * a rule that fails leaves it intact for the next. Negative results mean nothing was done, and the
 * loop over the plan depends on telling the two negative codes apart.
 */
#include "dialplan/dial_rewrite.h"

#include <cstring>

#include "dialplan/dial_limits.h"
#include "dialplan/dial_pattern.h"
#include "dialplan/plan_text.h"
#include "platform/chars.h"
#include "platform/log.h"

namespace {

constexpr std::string_view STAR_COMMAND_ACTION = "star_cmd";

// Writes `add` followed by `rest` (which may lie inside `number`) into `number`.
int rewrite_number(char *number, size_t number_size, std::string_view add, std::string_view rest) {
    // The smaller of the two buffers sets the limit, and a length equal to it is refused because
    // the terminator needs the last byte.
    const size_t limit = number_size < DIAL_WORK_SIZE ? number_size : DIAL_WORK_SIZE;
    const size_t length = add.size() + rest.size();
    if (length >= limit) {
        ATA_LOG(2, "FAILED: rewritten number of %zu characters does not fit %zu, number kept: %s",
                length, limit - 1, number);
        return DIAL_REWRITE_TOO_LONG;
    }
    // The result is put together apart from `number`, because `rest` usually points into it.
    // Putting "00" in front of "123" directly would first turn the number into "003" and so spoil
    // the digits still to be copied.
    char work[DIAL_WORK_SIZE];
    if (!add.empty()) std::memcpy(work, add.data(), add.size());
    if (!rest.empty()) std::memcpy(work + add.size(), rest.data(), rest.size());
    std::memcpy(number, work, length);
    number[length] = '\0';
    return DIAL_RULE_APPLIED;
}

bool begins_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (char_to_lower(text[i]) != char_to_lower(prefix[i])) return false;
    return true;
}

}  // namespace

// Splits the action into its parts, tests the number against them and then rewrites it. With the
// action "-0+44" the number "0123" loses "0", gets "44" in front and becomes "44123".
int digits_normal_process(char *number, size_t number_size, std::string_view action) {
    if (number == nullptr || number_size == 0) return DIAL_RULE_NOT_APPLIED;
    const std::string_view current = bounded_text(number, number_size);
    // A view as long as the buffer means that no terminator was found in it.
    if (current.size() == number_size) {
        ATA_LOG(2, "FAILED: number not terminated within %zu bytes", number_size);
        return DIAL_REWRITE_TOO_LONG;
    }
    if (action.empty()) return DIAL_RULE_APPLIED;

    std::string_view leading;  // L: the number must begin with it, and stays
    std::string_view strip;    // D: the number must begin with it; removed unless L was given
    std::string_view add;      // A: put in front
    bool keep = false;         // L-D: both tests, nothing rewritten
    // The first character is looked at before any search for "-", so "+1-2" puts "1-2" in front
    // and is not taken as an L-D action.
    if (action[0] == '-') {
        const std::string_view rest = action.substr(1);
        const size_t plus = rest.find('+');
        strip = rest.substr(0, plus);
        if (plus != std::string_view::npos) add = rest.substr(plus + 1);
    } else if (action[0] == '+') {
        add = action.substr(1);
    } else if (const size_t dash = action.find('-'); dash != std::string_view::npos) {
        leading = action.substr(0, dash);
        strip = action.substr(dash + 1);
        keep = true;
    } else {
        // Actions such as "x" and "star_cmd" come through here as L. A number that does not begin
        // with that text gives "not applied", which lets apply_dial_rule go on to its later steps.
        const size_t plus = action.find('+');
        leading = action.substr(0, plus);
        if (plus != std::string_view::npos) add = action.substr(plus + 1);
    }
    for (const std::string_view test : {leading, strip}) {
        if (!text_begins_with(current, test)) {
            ATA_LOG(3, "CHECK POINT");
            return DIAL_RULE_NOT_APPLIED;
        }
    }
    // An L-D action has filled `strip` for the test alone, and `keep` stops it from being removed.
    if (keep || (add.empty() && strip.empty())) return DIAL_RULE_APPLIED;
    return rewrite_number(number, number_size, add, current.substr(strip.size()));
}

int star_cmd(std::string_view action) {
    if (!begins_with_any_case(action, STAR_COMMAND_ACTION)) return DIAL_RULE_NOT_APPLIED;
    ATA_LOG(4, "star cmd");
    return DIAL_STAR_COMMAND;
}

int apply_dial_rule(char *number, size_t number_size, std::string_view rule) {
    if (number == nullptr || number_size == 0) return DIAL_RULE_NOT_APPLIED;
    std::string_view action = rule;
    // The split is at the first ":", so a later one belongs to the action.
    if (const size_t colon = rule.find(':'); colon != std::string_view::npos) {
        const std::string_view pattern = rule.substr(0, colon);
        action = rule.substr(colon + 1);
        const std::string_view current = bounded_text(number, number_size);
        // A plain pattern only has to start the number: "00" applies to "0044".
        if (pattern_is_plain_prefix(pattern)) {
            if (!text_begins_with(current, pattern)) return DIAL_RULE_NOT_APPLIED;
        } else {
            // Starts out empty because get_matching_prefix writes nothing after a final "T"; the
            // comparison with `matched` is then skipped.
            char matched[DIAL_WORK_SIZE] = {};
            const int found = get_matching_prefix(pattern, current, matched, sizeof matched);
            if (found != 1 && found != 2) return DIAL_RULE_NOT_APPLIED;
            if (matched[0] != '\0' && !text_begins_with(current, matched))
                return DIAL_RULE_NOT_APPLIED;
        }
    }
    const int processed = digits_normal_process(number, number_size, action);
    // A result that is too long is returned at once, so it cannot fall through to erasure or the
    // star command.
    if (processed != DIAL_RULE_NOT_APPLIED) return processed;
    // The rule "9xx:x" gets here with "912": the pattern matches, the number does not begin with
    // "x", and so it is erased.
    if (!action.empty() && (action[0] == 'x' || action[0] == 'X')) {
        number[0] = '\0';
        return DIAL_RULE_APPLIED;
    }
    return star_cmd(action);
}

int dial_plan_matching(char *number, size_t number_size, const char *plan,
                       const char *matched_rule) {
    const char *text = matched_rule != nullptr && matched_rule[0] != '\0' ? matched_rule : plan;
    if (text == nullptr || text[0] == '\0' || number == nullptr || number_size == 0)
        return DIAL_RULE_NOT_APPLIED;
    const size_t length = strnlen(number, number_size);
    // A longer number would not fit the work buffers of the steps below, so it is refused before a
    // rule is tried.
    if (length == number_size || length >= DIAL_WORK_SIZE) {
        ATA_LOG(2, "FAILED: number longer than %zu characters, not rewritten", DIAL_WORK_SIZE - 1);
        return DIAL_RULE_NOT_APPLIED;
    }
    ATA_LOG(4, "dial plan: %s input: %s", text, number);
    const std::string_view rules(text);
    size_t start = 0;
    while (true) {
        const size_t bar = rules.find('|', start);
        // A plan that ends in "|" has an empty last rule. It has no condition, so a number that no
        // earlier rule took gives 0 and stays unchanged.
        const std::string_view rule = rules.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        const int result = apply_dial_rule(number, number_size, rule);
        // This code is negative too, so without its own test the loop would move on to the next
        // rule.
        if (result == DIAL_REWRITE_TOO_LONG) return DIAL_RULE_NOT_APPLIED;
        if (result >= 0) return result;
        if (bar == std::string_view::npos) return DIAL_RULE_NOT_APPLIED;
        start = bar + 1;
    }
}
