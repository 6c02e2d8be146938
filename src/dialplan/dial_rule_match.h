// Deciding, key by key, whether a caller's number is complete.
#pragma once

#include <string_view>

#include "dialplan/dial_limits.h"
#include "dialplan/dial_match_fields.h"

// The plan that the completeness test uses for `line`: the line's VoIP plan (`to_voip` 1) or
// PSTN plan (0), followed by "|" and the loaded digit map when the map is in use.
void build_matching_plan(int line, int to_voip, char (&out)[DIGIT_MAP_SIZE]);

// The completeness test over a given plan text, with the matching fields that the earlier
// keys of the number left: 0 keep collecting, 1 or 2 the number is complete.  A rule longer
// than 127 characters (what the matching fields hold) takes no part, with one "FAILED" line.
int match_plan_rules(DialMatchFields &fields, std::string_view plan, std::string_view digits);

// The completeness test for `line` (the plan of build_matching_plan).
int match_dial_rule(DialMatchFields &fields, int line, const char *digits, int to_voip);
