// The faults an operator can write into a dial plan or a digit map file: texts that the
// matching accepts (it takes every text as it stands) but that cannot mean what was meant.
// Positions count from 1, in characters of the plan or lines of the map.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

struct PlanFault {
    size_t position;
    const char *what;  // a constant text
};

// The first fault of plan text (rules separated by "|"): a rule longer than 127 characters,
// an empty rule between two "|", a rule with an action but no pattern, a class "[" without
// its "]" (or a "]" without "["), a "T" before the end of its pattern, a pattern character
// that no key dials.
std::optional<PlanFault> dial_plan_fault(std::string_view plan);

// The first fault of digit map text (lines "prefix, count", or plan text that carries its
// own "|"): a count that is no number from 0 to 2147483647 (the map ends there), a line
// without a comma that does not end with "|".
std::optional<PlanFault> digit_map_fault(std::string_view map);
