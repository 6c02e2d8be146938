/*
 * Builds a line's dial plan afresh from configuration values into a buffer the caller owns, and
 * keeps nothing between calls. Both plan builders start from an empty text and append to it, so
 * the order of the appends is the order of the rules. The PSTN builder collects its H.323 default
 * rules in a separate buffer and joins them on last, and only when the configured rules went in
 * whole.
 */
#include "dialplan/dial_plan_config.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "dialplan/plan_text.h"
#include "platform/config_store.h"
#include "platform/log.h"

namespace {

constexpr const char *STAR_COMMAND_RULE = "*xx:star_cmd|";
constexpr int H323_GROUP_COUNT = 8;

// A missing key arrives as a null pointer and counts as not equal, because strcmp must not be
// given null.
bool value_is(const char *value, const char *expected) {
    return value != nullptr && std::strcmp(value, expected) == 0;
}

// Appends the default rule "n:-n|" for the value of `key` (absent or empty: nothing).  False
// when the rule does not fit: nothing is appended then.
bool append_default_rule(char (&out)[DIAL_DEFAULT_RULES_SIZE], const char *key) {
    const char *number = getsyscfg(key);
    if (number == nullptr || number[0] == '\0') return true;
    const size_t used = strnlen(out, sizeof out);
    const size_t room = sizeof out - used;
    // snprintf returns the length the whole rule needs, so a result equal to `room` already means
    // a cut. The value "00" gives "00:-00|", 7 characters, which needs a room of 8 with the
    // terminator.
    const int written = std::snprintf(out + used, room, "%s:-%s|", number, number);
    if (written >= 0 && static_cast<size_t>(written) < room) return true;
    // snprintf has already written the part that fitted, so the old end is put back to keep half a
    // rule out of the plan.
    out[used] = '\0';
    return false;
}

// The rules of the line's H.323 numbers; false at the first one that does not fit (the rules
// are cut there).
bool append_h323_rules(int line, char (&out)[DIAL_DEFAULT_RULES_SIZE]) {
    const char *mode = getsyscfg("H323_CONFIG_MODE");
    char key[64];
    if (value_is(mode, "SINGLE_MODE"))
        return append_default_rule(out, "H323_PHONE_NUM") &&
               append_default_rule(out, "H323_GW_PREFIX");
    if (value_is(mode, "LINE_MODE")) {
        std::snprintf(key, sizeof key, "H323_LINE%d_NUMBER", line + 1);
        if (!append_default_rule(out, key)) return false;
        std::snprintf(key, sizeof key, "H323_LINE%d_GW_PREFIX", line + 1);
        return append_default_rule(out, key);
    }
    // An absent mode, or one with another value, ends up here: the line takes the rules of each
    // group it is marked as a member of, in group order.
    for (int group = 1; group <= H323_GROUP_COUNT; ++group) {
        if (!value_is(get_syscfg("H323_L%d_IN_G%d", line + 1, group), "1")) continue;
        std::snprintf(key, sizeof key, "H323_GROUP%d_NUMBER", group);
        if (!append_default_rule(out, key)) return false;
        std::snprintf(key, sizeof key, "H323_GROUP%d_GW_PREFIX", group);
        if (!append_default_rule(out, key)) return false;
    }
    return true;
}

}  // namespace

void get_voip_dial_plan(int line, char (&out)[DIAL_PLAN_SIZE]) {
    out[0] = '\0';
    append_plan_text(out, sizeof out, STAR_COMMAND_RULE);
    const char *rules = get_syscfg("L%d_V_DIGIT_MAP", line + 1);
    if (rules == nullptr || rules[0] == '\0') return;
    if (!append_plan_text(out, sizeof out, rules))
        ATA_LOG(2,
                "FAILED: L%d_V_DIGIT_MAP does not fit the %zu-character plan, cut after its last "
                "whole rule",
                line + 1, sizeof out - 1);
}

void get_pstn_dial_plan(int line, char (&out)[DIAL_PLAN_SIZE]) {
    out[0] = '\0';
    const char *rules = get_syscfg("L%d_P_DIGIT_MAP", line + 1);
    // An absent key counts as whole, so a line without configured rules still gets the default
    // ones.
    const bool configured_whole = rules == nullptr || append_plan_text(out, sizeof out, rules);
    if (!configured_whole)
        ATA_LOG(2,
                "FAILED: L%d_P_DIGIT_MAP does not fit the %zu-character plan, cut after its last "
                "whole rule",
                line + 1, sizeof out - 1);
    char defaults[DIAL_DEFAULT_RULES_SIZE] = {};
    get_default_dial_plan(line, defaults);
    // When the plan was cut inside the configured rules, the default rules after them are cut
    // off with the rest.
    if (configured_whole && defaults[0] != '\0') {
        const std::string_view configured(out);
        bool whole = true;
        // Without a separator the last configured rule would run into the first default one: "9x"
        // and "00:-00|" would become the single rule "9x00:-00|".
        if (!configured.empty() && configured.back() != '|')
            whole = append_plan_text(out, sizeof out, "|");
        whole = whole && append_plan_text(out, sizeof out, defaults);
        if (!whole)
            ATA_LOG(2,
                    "FAILED: default rules do not fit the %zu-character plan, cut after the last "
                    "whole rule",
                    sizeof out - 1);
    }
    ATA_LOG(4, "dial_plan=%s", out);
}

void get_default_dial_plan(int line, char (&out)[DIAL_DEFAULT_RULES_SIZE]) {
    out[0] = '\0';
    // For another endpoint type the H.323 keys are not read and `out` stays empty, which adds
    // nothing to the PSTN plan.
    if (value_is(getsyscfg("ENDPOINT_TYPE"), "H323") && !append_h323_rules(line, out))
        ATA_LOG(2,
                "FAILED: default rules longer than %zu characters, cut after the last whole rule",
                sizeof out - 1);
    ATA_LOG(4, "prefix=%s", out);
}
