// Writing "ui/1.0" messages.  Each writer is given the room at `buf` (`size` octets, of which
// at most 512 are used: a message is one datagram) and NUL-terminates what it writes.
#pragma once

#include <cstddef>
#include <cstdint>

// "%s %s ui/1.0\n"; returns the characters written (what fits when the room is short).
int add_type_line(char *buf, size_t size, const char *name, const char *name2);
// "Content-Length: %d\n"; returns the characters written (what fits when the room is short).
int add_content_len(char *buf, size_t size, int32_t n);
// "\n\n"; returns 2 (what fits when the room is short).
int add_endofmsg(char *buf, size_t size);

// Writes the message `name`: the type line with `name` twice, `attributes` as the caller
// formatted them (header lines separated by line feeds; null for none), then "\n\n".  With
// attributes not ending in a line feed, the first line feed ends their last line and the
// second is the empty line.  Returns the message length, or -1 when `buf` or `name` is null
// or the whole message with its NUL does not fit (then `buf` holds "").
int pack_event(char *buf, size_t size, const char *name, const char *attributes);

template <size_t N>
int pack_event(char (&buf)[N], const char *name, const char *attributes) {
    return pack_event(buf, N, name, attributes);
}
