// Buffer sizes of the dial plan subsystem.  Every text is NUL-terminated inside its buffer.
#pragma once

#include <cstddef>

// A rule or pattern kept in a matching field: 127 characters and the terminator.
constexpr size_t DIAL_RULE_SIZE = 128;
// The longest rule text that a matching field holds.
constexpr size_t DIAL_RULE_MAX = DIAL_RULE_SIZE - 1;
// A line's VoIP or PSTN plan built from the configuration.
constexpr size_t DIAL_PLAN_SIZE = 256;
// The default H.323 rules of a line.
constexpr size_t DIAL_DEFAULT_RULES_SIZE = 128;
// The loaded digit map, and every plan built with it: 8191 characters and the terminator.
constexpr size_t DIGIT_MAP_SIZE = 8192;
// Bytes of the digit map file that are read.
constexpr size_t DIGIT_MAP_READ_MAX = 4095;
// Work buffer in which a number is rewritten.
constexpr size_t DIAL_WORK_SIZE = 256;
// A number collected from a caller (the channel's digit fields): 127 characters.
constexpr size_t DIAL_NUMBER_SIZE = 128;
