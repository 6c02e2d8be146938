#include "dialplan/dial_rule_match.h"

#include <cstring>

#include "dialplan/dial_pattern.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/digit_map.h"
#include "dialplan/plan_text.h"
#include "platform/log.h"

namespace {

std::string_view field_text(const char (&field)[DIAL_RULE_SIZE]) {
    return bounded_text(field, sizeof field);
}

void set_field(char (&field)[DIAL_RULE_SIZE], std::string_view text) {
    copy_whole_text(field, sizeof field, text);  // callers pass at most DIAL_RULE_MAX characters
}

std::string_view pattern_of(std::string_view rule) {
    return rule.substr(0, rule.find(':'));
}

// A rule longer than the matching fields hold takes no part in the test: a cut copy would
// complete other numbers than the rule says, and the rewrite would apply a cut action.  The
// first such rule of a plan is reported (`reported` tells whether one was).
bool rule_fits_fields(std::string_view rule, bool &reported) {
    if (rule.size() <= DIAL_RULE_MAX) return true;
    if (!reported)
        ATA_LOG(2, "FAILED: dial rule of %zu characters is longer than %zu, ignored: %.40s",
                rule.size(), DIAL_RULE_MAX, rule.data());
    reported = true;
    return false;
}

// One wildcard rule (of at most DIAL_RULE_MAX characters) against the digits.
void examine_wildcard_rule(DialMatchFields &fields, std::string_view rule, std::string_view digits,
                           int &result) {
    const std::string_view pattern = pattern_of(rule);
    if (matched_prefix(pattern, digits) == 1) set_field(fields.dial_prefix_rule, pattern);
    const int whole = matched_whole(pattern, digits);
    if (whole <= 0) return;
    result = whole;
    ATA_LOG(4, "Matched success!");
    if (field_text(fields.dial_prefix_rule) == pattern) {
        set_field(fields.dial_full_rule, pattern);
        set_field(fields.dial_matched_rule, rule);
    }
}

}  // namespace

void build_matching_plan(int line, int to_voip, char (&out)[DIGIT_MAP_SIZE]) {
    char line_plan[DIAL_PLAN_SIZE];
    if (to_voip != 0)
        get_voip_dial_plan(line, line_plan);
    else
        get_pstn_dial_plan(line, line_plan);
    out[0] = '\0';
    append_plan_text(out, sizeof out, line_plan);
    if (use_load_digit_map() != 1) return;
    const DigitMapState &map = digit_map_state();
    if (!append_plan_text(out, sizeof out, "|") ||
        !append_plan_text(out, sizeof out, bounded_text(map.d_plan_b, sizeof map.d_plan_b)))
        ATA_LOG(
            2,
            "FAILED: plan and digit map longer than %zu characters, cut after the last whole rule",
            DIGIT_MAP_SIZE - 1);
}

int match_plan_rules(DialMatchFields &fields, std::string_view plan, std::string_view digits) {
    int result = 0;
    bool long_rule_reported = false;
    size_t start = 0;
    for (size_t bar = plan.find('|'); bar != std::string_view::npos; bar = plan.find('|', start)) {
        const std::string_view rule = plan.substr(start, bar - start);
        start = bar + 1;
        if (!rule_fits_fields(rule, long_rule_reported)) continue;
        const std::string_view pattern = pattern_of(rule);
        if (pattern_has_wildcard(pattern)) {
            examine_wildcard_rule(fields, rule, digits, result);
        } else if (pattern == digits) {
            fields.dial_exact = 1;
            fields.dial_prefix_rule[0] = '\0';
            break;
        }
    }
    // The text after the last "|" is examined only as a wildcard rule, and only while the
    // digits of this number have not equalled a plain rule (this key's included).
    if (fields.dial_exact == 0) {
        const std::string_view last = plan.substr(start);
        if (pattern_has_wildcard(pattern_of(last)) && rule_fits_fields(last, long_rule_reported))
            examine_wildcard_rule(fields, last, digits, result);
    }

    if (field_text(fields.dial_full_rule) != field_text(fields.dial_prefix_rule)) return 0;
    fields.dial_full_rule[0] = '\0';
    fields.dial_prefix_rule[0] = '\0';
    return result;
}

int match_dial_rule(DialMatchFields &fields, int line, const char *digits, int to_voip) {
    char plan[DIGIT_MAP_SIZE];
    build_matching_plan(line, to_voip, plan);
    return match_plan_rules(fields, plan, digits != nullptr ? digits : "");
}
