// AT traffic in the log: control characters are shown escaped ("\r", "\n", "\x1a") so that a
// logged line never breaks.
#pragma once

#include <cstddef>

// Room for the escaped form of `length` characters (each takes at most 4) and the NUL.
constexpr size_t at_escaped_size(size_t length) {
    return length * 4 + 1;
}

// Writes the escaped form of `text` into `out` (`out_size` bytes, cut to fit, always
// NUL-terminated); returns `out`.
char *at_escape(const char *text, char *out, size_t out_size);

// With gsm_debug set, logs `text` escaped at level 4.
void at_debug_log(const char *text);
