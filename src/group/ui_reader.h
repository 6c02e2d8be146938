// Reading "ui/1.0" messages: a buffered reader over the datagram just received, the header
// line parser and the message parser.  Whatever the datagram holds, the reader stays inside
// its buffers; only conn_readchar and conn_read take further data from the socket, without
// waiting, when a message runs past its datagram.
#pragma once

#include <cstdint>

#include "group/ui_message.h"

// Points `conn` at the datagram of `received` octets that the owner has just received into
// conn->buffer from `socket` (a negative or over-long count is taken as 0 or 512 octets).
void conn_set_datagram(UiConnection *conn, int socket, int32_t received);

// The next octet (0 to 255), or -1 when no more data is available.  An empty buffer is
// cleared and refilled with one read of up to 512 octets from the socket, without waiting.
int conn_readchar(UiConnection *conn);

// Reads into `out` up to a line feed (not stored), until size - 1 octets are stored, or until
// no more data comes; one carriage return at the end is removed; `out` is NUL-terminated.
// Returns `out` ("" for an empty line), or null when `out` is null, `size` is below 2, or not
// even one octet could be read.
char *conn_readline(UiConnection *conn, char *out, int32_t size);

// Copies `n` octets to `dst`: first from the buffer, then, for what the buffer lacks, with one
// read from the socket that does not wait.  Returns the buffered octets plus those read (a
// failed read adds nothing); with an empty buffer, the result of the read itself (-1 when it
// fails).  -1 for a null `dst` or a negative `n`.
int32_t conn_read(UiConnection *conn, void *dst, int32_t n);

// Parses a header line into `attr`: the name is the leading run of letters, digits, spaces,
// "-" and "_" (at most 32); the character after it must be ":", or else the one after that a
// space; the value is the text from the second character after the name on (at most 127
// characters, no trimming: "num:123" gives "23").  A line ending with the colon right after
// the name gives an empty value.  Returns 0, or -1 for a line that is not a header line.
int parse_attr(const char *line, UiAttribute *attr);

// Parses one message from `conn` into `msg` (zeroed first).  Returns 1 for a message, 0 when
// the first line is empty, -1 when no line could be read, a header line is invalid ("invalid
// attribute line: %s"), or the body cannot be had.  Only 16 header lines are read as headers;
// with a positive Content-Length the body follows whatever was read last.  The body takes
// what the datagram still holds plus, when that is not enough, one read of the next datagram
// waiting on the socket: when those give fewer octets than the header announces,
// content_length is lowered to what they can give, so that the body always has
// content_length + 2 octets.
int receive_and_parse_uimsg(UiConnection *conn, UiMessage *msg);

// Parses the datagram held in `conn` as a whole message, as the group server and client read
// them: the socket is never read, so a message that runs past its datagram can never take the
// next datagram in, and a body shorter than its "Content-Length" makes the message malformed.
// Results as for receive_and_parse_uimsg: 1, 0 for an empty first line, -1 for a malformed
// message (with no body left to release).
int parse_uimsg_datagram(UiConnection *conn, UiMessage *msg);
