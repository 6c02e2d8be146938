// The pattern tests of a dial rule.
//
// Pattern characters: a digit, "*", "#" or any other character must equal the dialled
// character; "x" or "X" accepts any one character; "[" ... "]" is a class of characters and
// ranges; "." ends the pattern (complete whatever follows); a final "T" (or ".T") marks the
// place where the number is complete when the digits run out exactly there.
#pragma once

#include <cstddef>
#include <string_view>

// True when the pattern holds "x" or "X" (a wildcard pattern for the completeness test).
bool pattern_has_wildcard(std::string_view pattern);
// True when the pattern holds no "x", "X" or "[" (a plain prefix for the rewrite).
bool pattern_is_plain_prefix(std::string_view pattern);

// 1 when the digits have just completed the fixed part of the pattern in front of its
// wildcards (or cover a whole pattern without wildcards), else 0.  Classes here take only the
// form "[" number "-" number "]" and compare the digit's value; "." and "T" are ordinary.
// A bound beyond the range of an int fails the test, with one "FAILED" line.
int matched_prefix(std::string_view pattern, std::string_view digits);

// The whole-number test: 1 the pattern and the digits end together; 2 the pattern ends with
// "." or ".T" where the walk stopped (whatever digits are left), or with a final "T" where the
// digits ran out; 0 otherwise.
int matched_whole(std::string_view pattern, std::string_view digits);

// The rewrite's pattern test: 1 the pattern and the digits end together, or the pattern ends
// with digits left and holds no "x" or "X" (a prefix match); 2 the pattern ends with "." or
// ".T" where the walk stopped; 2 at a final "T"; 0 otherwise.  For 1 and for "." the digits
// are written to `out` (`out_size` bytes); after a final "T" `out` is left as it was.  Digits
// that do not fit `out` give 0.
int get_matching_prefix(std::string_view pattern, std::string_view digits, char *out,
                        size_t out_size);
