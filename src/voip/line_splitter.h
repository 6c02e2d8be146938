// Cutting received bytes into lines at each line feed, for the agent's datagrams and the
// control pipe.  The characters after the last line feed form a final line; empty lines are
// passed on like any other.  A line is collected in a buffer of LINE_BUFFER_SIZE octets: a line
// that reaches LINE_TEXT_LIMIT characters without its line feed is dropped whole, up to and
// including its line feed, with one "FAILED" line at level 2 (once for a burst of lines that
// begin alike).
#pragma once

#include <cstddef>

constexpr size_t LINE_BUFFER_SIZE = 256;
constexpr size_t LINE_TEXT_LIMIT = LINE_BUFFER_SIZE - 1;

// Called with each line, NUL-terminated in a buffer of LINE_BUFFER_SIZE octets that the
// handler may change.
using LineHandler = void (*)(void *context, char *line);

void split_lines(const char *bytes, size_t length, LineHandler handler, void *context);
