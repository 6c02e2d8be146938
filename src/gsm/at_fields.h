// Bounded readers for the fields of a response line.  A line is a NUL-terminated text of at
// most TTY_LINE_MAX characters; every reader stays inside it, and a field that lies beyond
// the line's end is "absent".
#pragma once

#include <cstddef>

// The text from `position` on, or null when the line ends before `position`.
const char *at_from(const char *line, size_t position);
// The number at the start of `text` (blanks skipped, decimal, a non-numeric value reading as
// 0 as the usual conversion gives).  False when `text` is null or only blanks remain before
// the line's end (NUL, CR or LF), or the number does not fit an int.
bool at_number(const char *text, int *value);
// The number after the first `separator` of the line.
bool at_number_after(const char *line, char separator, int *value);
// Copies the text between the first double quote at or after `from` and the next one (to
// the line's end when `to_end` and the second quote is missing) into `out` (cut to fit).
// Returns the character after the closing quote (or the line's end), or null when there is
// no opening quote, or no closing one and not `to_end`.
const char *at_quoted(const char *from, char *out, size_t out_size, bool to_end = false);
// True when `line` begins with `prefix`, letter case ignored.
bool at_prefix(const char *line, const char *prefix);
// True when `line` begins with `prefix`, exact case.
bool at_prefix_exact(const char *line, const char *prefix);
