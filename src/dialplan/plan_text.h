// Building plan texts in fixed buffers.  A plan is a list of rules each ended by "|"; when a
// text does not fit its buffer it is cut after its last whole rule, so that no rule is ever
// left half copied (a cut rule would match other numbers than the one written).
#pragma once

#include <cstddef>
#include <string_view>

// The NUL-terminated text in `buffer`, never reading past `size` bytes.
std::string_view bounded_text(const char *buffer, size_t size);

// Appends `text` to the NUL-terminated plan in `out` (`out_size` bytes).  When the whole text
// does not fit, only its leading rules that end with "|" and fit are appended, and the result
// is false.
bool append_plan_text(char *out, size_t out_size, std::string_view text);

// Copies `text` into `out` (`out_size` bytes, at least 1) when it fits whole.  Otherwise
// `out` is left empty and the result is false.
bool copy_whole_text(char *out, size_t out_size, std::string_view text);

// True when `text` begins with `prefix`.
inline bool text_begins_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
