// The dial-rule matching fields of a channel.  They live across the keys of one number being
// dialled: match_dial_rule reads what the earlier keys left in them, and the rewrite that
// follows uses dial_matched_rule.  The channel clears them whenever a caller starts a new
// number and after a number has been rewritten.
#pragma once

#include <cstring>

#include "dialplan/dial_limits.h"

struct DialMatchFields {
    // Pattern of the last wildcard rule whose fixed leading part the digits have just completed.
    char dial_prefix_rule[DIAL_RULE_SIZE];
    // Pattern of the last rule that matched the whole digits while it was also the prefix rule.
    char dial_full_rule[DIAL_RULE_SIZE];
    // Whole text (pattern, ":" and action) of that rule; when not empty, the rewrite applies
    // only this rule.
    char dial_matched_rule[DIAL_RULE_SIZE];
    // 1 after the digits equalled a plain pattern: the last rule of the plan is not examined.
    int dial_exact;
};

inline void clear_dial_match_fields(DialMatchFields &fields) {
    std::memset(&fields, 0, sizeof fields);
}
