// Rewriting a complete number with the first rule of a plan that applies to it.
//
// A rule is a pattern, optionally followed by ":" and an action; without ":" the whole rule
// is the action.  Actions (L, D and A are literal texts):
//
//   (empty)    no condition          number unchanged
//   L          begins with L         unchanged
//   L+A        begins with L         A in front of the number
//   -D         begins with D         the number without its leading D
//   -D+A       begins with D         A in front of the number without D
//   +A         none                  A in front of the number
//   L-D        begins with L and D   unchanged (the part after "-" is not searched for "+")
//   x...       (when none of the above applies) the number is erased
//   star_cmd   (any letter case, when none of the above applies) a star command
//
// The number is rewritten in place, in the caller's buffer of `number_size` bytes.  A
// rewritten number longer than that buffer or the 255-character work buffer is refused: the
// number is left as it was and the rule counts as not carried out.
#pragma once

#include <cstddef>
#include <string_view>

// Results of the rewrite.
constexpr int DIAL_RULE_NOT_APPLIED = -1;
constexpr int DIAL_RULE_APPLIED = 0;
constexpr int DIAL_STAR_COMMAND = 2;
// The rule applies but the rewritten number does not fit (digits_normal_process and
// apply_dial_rule only; dial_plan_matching reports it as DIAL_RULE_NOT_APPLIED).
constexpr int DIAL_REWRITE_TOO_LONG = -2;

// Applies the action forms of the table above up to L-D: 0 applied, -1 the condition does
// not hold (logs "CHECK POINT" at level 3), -2 the result does not fit.
int digits_normal_process(char *number, size_t number_size, std::string_view action);

// 2 when the action begins with "star_cmd" in any letter case (logs "star cmd"), else -1.
int star_cmd(std::string_view action);

// One rule: the pattern test, then the action.  0 applied, 2 star command, -1 the rule does
// not apply, -2 the rewritten number does not fit.
int apply_dial_rule(char *number, size_t number_size, std::string_view rule);

// Applies `matched_rule` when it is not empty, otherwise the first rule of `plan` (rules
// separated by "|"; the text after the last "|" is a rule too) that applies.  -1 no rule
// applied and the number is as it was, 0 a rule applied, 2 a star command.  A number of 256
// characters or more is not rewritten (-1, one "FAILED" line), and neither is one whose first
// applicable rule would make it too long (-1: the later rules are not tried).  Neither text
// is changed.
int dial_plan_matching(char *number, size_t number_size, const char *plan,
                       const char *matched_rule);
