// Outside text in the log (what the agent, the control pipe, the module, the group and the
// SMS peers sent): control characters are shown escaped ("\r", "\n", "\t", "\\", "\x1b")
// so that no text can break a log line or forge one, and a long text is cut.
#pragma once

#include <cstddef>

// Room for the escaped form of `length` characters (each takes at most 4) and the NUL.
constexpr size_t log_escaped_size(size_t length) {
    return length * 4 + 1;
}

// Writes the escaped form of the first `length` characters of `text` (fewer at a NUL) into
// `out` (`out_size` bytes, cut before a character that does not fit whole, always
// NUL-terminated); returns `out`.
char *log_escape(const char *text, size_t length, char *out, size_t out_size);

// Characters of outside text a log line shows; a longer text is shown cut, ending "...".
constexpr size_t LOG_TEXT_MAX = 160;

struct LogText {
    char text[log_escaped_size(LOG_TEXT_MAX) + 3];
};

// `text` (its first `length` characters, fewer at a NUL) escaped and cut to LOG_TEXT_MAX.
LogText log_text(const char *text, size_t length);
LogText log_text(const char *text);
