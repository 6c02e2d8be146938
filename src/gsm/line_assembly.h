// Assembles the bytes the module sends into lines.  A line ends at a line feed, which is not
// part of it; carriage returns stay in the line (the final result OK arrives as "OK\r"), and
// a line feed alone gives an empty line.  Text without its line feed stays pending for the
// next bytes, so the module's "> " prompt joins the line that follows it.  A line longer
// than TTY_LINE_MAX characters keeps its first TTY_LINE_MAX characters; the rest up to its
// line feed is dropped, with one level-2 line.
#pragma once

#include <cstddef>

constexpr size_t TTY_LINE_MAX = 1024;

struct LineAssembler {
    char line[TTY_LINE_MAX + 1];  // pending text, NUL-terminated
    size_t length;
    bool overflowed;  // the pending line has lost characters
};

using line_sink = void (*)(void *context, char *line);

// Empties the pending text.
void line_assembler_reset(LineAssembler *assembler);
// Takes `size` bytes; every completed line goes to `sink(context, line)` in order.  The line
// is the assembler's own buffer: the sink may change it in place, and it is gone when the
// sink returns.
void line_assembler_feed(LineAssembler *assembler, const char *bytes, size_t size, line_sink sink,
                         void *context);
