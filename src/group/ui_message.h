// The "ui/1.0" messages that the gateways of a group exchange, one per UDP datagram:
//
//   "<event> <event> ui/1.0\n"     type line; only its first word is read
//   "<name>: <value>\n"            up to 16 header lines ("\r\n" is accepted too)
//   "\n"                           end of the headers
//   <body>                         only with a positive "Content-Length" header
//
// The structures below are the reading state and the parsed message of ui_reader.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t UI_BUFFER_SIZE = 512;  // one datagram; also the longest message written
constexpr size_t UI_LINE_SIZE = 512;    // a line of at most 511 characters and its NUL
constexpr size_t UI_TYPE_LEN = 32;      // characters of the type kept
constexpr size_t UI_NAME_LEN = 32;      // characters of a header name kept
constexpr size_t UI_VALUE_SIZE = 128;   // a header value: 127 characters and its NUL
constexpr int UI_MAX_ATTRIBUTES = 16;   // header lines read as headers

constexpr const char UI_CONTENT_LENGTH[] = "Content-Length";

// The reading state that the group server and client keep at the start of their records.
// The owner receives one datagram into `buffer` and points the connection at it
// (conn_set_datagram); the reader then takes octets from `cursor`, and reads the socket
// again, without waiting, when they run out.
struct UiConnection {
    int socket;
    uint8_t *cursor;  // next octet to read, inside `buffer`
    int32_t count;    // octets left from `cursor` on
    uint8_t buffer[UI_BUFFER_SIZE];
};

// One header line.  The name holds at most 32 characters and is always NUL-terminated (its
// array has one octet more for that); the value at most 127.
struct UiAttribute {
    char name[UI_NAME_LEN + 1];
    char value[UI_VALUE_SIZE];
};

// One parsed message.  `body`, when not null, holds content_length + 2 octets, zero-filled
// after the body; it belongs to the receiver, who releases it with release_uimsg_body.
struct UiMessage {
    char type[UI_TYPE_LEN + 1];  // first word of the type line, at most 32 characters
    UiAttribute attributes[UI_MAX_ATTRIBUTES];  // in order of arrival; unused slots empty
    int32_t content_length;                     // "Content-Length" value, 0 without one
    char *body;
};

// Releases the body of `msg` and sets it to null (null `msg` or body: nothing to do).
void release_uimsg_body(UiMessage *msg);
