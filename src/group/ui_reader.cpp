#include "group/ui_reader.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "core/heap.h"
#include "platform/chars.h"
#include "platform/log.h"
#include "platform/log_text.h"

namespace {

// Octets left in the buffer.
int32_t conn_buffered(const UiConnection *conn) {
    return conn->count > 0 ? conn->count : 0;
}

bool is_type_char(char c) {
    return char_is_alnum(c) || c == '_' || c == '-';
}

bool is_name_char(char c) {
    return char_is_alnum(c) || c == ' ' || c == '-' || c == '_';
}

// The number at the start of a header value, read as atoi reads it (leading white space,
// an optional sign, decimal digits, the rest ignored).  A value beyond the 32-bit range
// gives the nearest bound, as atoi gives on the board.
int32_t header_number(const char *text) {
    constexpr int64_t limit = static_cast<int64_t>(INT32_MAX) + 1;
    while (char_is_space(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    for (; char_is_digit(*text); ++text) value = std::min(value * 10 + (*text - '0'), limit);
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

// Copies the leading run of type characters of the type line (at most 32).
void copy_type(const char *line, char (&type)[UI_TYPE_LEN + 1]) {
    size_t len = 0;
    for (; len < UI_TYPE_LEN && is_type_char(line[len]); ++len) type[len] = line[len];
    type[len] = '\0';
}

// Reads the header lines (16 at most) into `msg`: 0, or -1 for an invalid line.
int read_headers(UiConnection *conn, UiMessage *msg, char (&line)[UI_LINE_SIZE]) {
    for (UiAttribute &attr : msg->attributes) {
        if (conn_readline(conn, line, sizeof line) == nullptr) break;
        ATA_LOG(4, "header line: \"%s\"", log_text(line).text);
        if (line[0] == '\0') break;
        if (parse_attr(line, &attr) < 0) {
            ATA_LOG(4, "invalid attribute line: %s", log_text(line).text);
            return -1;
        }
        if (strcasecmp(attr.name, UI_CONTENT_LENGTH) == 0) {
            msg->content_length = header_number(attr.value);
        }
    }
    return 0;
}

// How many of the `wanted` body octets can be had: those left in the datagram and, when they
// fall short, what one read of the next datagram waiting on the socket adds.  -1 when the
// datagram is used up and nothing waits, so that the read would fail.  The body is
// allocated to this, never to a length the datagram merely announces.
int32_t obtainable_body(const UiConnection *conn, int32_t wanted) {
    int32_t buffered = conn_buffered(conn);
    if (wanted <= buffered) return wanted;
    uint8_t probe = 0;
    ssize_t next = recv(conn->socket, &probe, sizeof probe, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (next < 0) return buffered > 0 ? buffered : -1;
    return buffered + static_cast<int32_t>(std::min<ssize_t>(wanted - buffered, next));
}

// The body length that the message's last "Content-Length" header announces (0 without one).
int32_t announced_length(const UiMessage *msg) {
    int32_t announced = 0;
    for (const UiAttribute &attr : msg->attributes) {
        if (strcasecmp(attr.name, UI_CONTENT_LENGTH) == 0) announced = header_number(attr.value);
    }
    return announced;
}

// Allocates and reads the body of a message with a positive content length: 1, or -1.
int read_body(UiConnection *conn, UiMessage *msg) {
    int32_t length = obtainable_body(conn, msg->content_length);
    if (length < 0) return -1;
    msg->content_length = length;
    msg->body = static_cast<char *>(core_heap_alloc(static_cast<size_t>(length) + 2));
    if (msg->body == nullptr || conn_read(conn, msg->body, length) < 0) {
        release_uimsg_body(msg);
        return -1;
    }
    ATA_LOG(4, "\n%s", log_text(msg->body).text);
    return 1;
}

}  // namespace

void conn_set_datagram(UiConnection *conn, int socket, int32_t received) {
    conn->socket = socket;
    conn->cursor = conn->buffer;
    conn->count = std::clamp<int32_t>(received, 0, UI_BUFFER_SIZE);
}

int conn_readchar(UiConnection *conn) {
    if (conn_buffered(conn) == 0) {
        std::memset(conn->buffer, 0, sizeof conn->buffer);
        conn->cursor = conn->buffer;
        conn->count = 0;
        ssize_t received = recv(conn->socket, conn->buffer, sizeof conn->buffer, MSG_DONTWAIT);
        if (received <= 0) return -1;
        conn->count = static_cast<int32_t>(received);
    }
    --conn->count;
    return *conn->cursor++;
}

char *conn_readline(UiConnection *conn, char *out, int32_t size) {
    if (out == nullptr || size < 2) return nullptr;
    int c = conn_readchar(conn);
    if (c < 0) return nullptr;
    int32_t stored = 0;
    while (c >= 0 && c != '\n') {
        out[stored++] = static_cast<char>(c);
        if (stored == size - 1) break;
        c = conn_readchar(conn);
    }
    if (stored > 0 && out[stored - 1] == '\r') --stored;
    out[stored] = '\0';
    return out;
}

int32_t conn_read(UiConnection *conn, void *dst, int32_t n) {
    if (dst == nullptr || n < 0) return -1;
    int32_t buffered = std::min(n, conn_buffered(conn));
    std::memcpy(dst, conn->cursor, static_cast<size_t>(buffered));
    conn->cursor += buffered;
    conn->count -= buffered;
    if (buffered == n) return n;
    ssize_t received = recv(conn->socket, static_cast<uint8_t *>(dst) + buffered,
                            static_cast<size_t>(n - buffered), MSG_DONTWAIT);
    if (buffered == 0) return static_cast<int32_t>(received);
    return buffered + (received > 0 ? static_cast<int32_t>(received) : 0);
}

int parse_attr(const char *line, UiAttribute *attr) {
    if (line == nullptr || attr == nullptr) return -1;
    *attr = UiAttribute{};
    size_t len = 0;
    for (; len < UI_NAME_LEN && is_name_char(line[len]); ++len) attr->name[len] = line[len];
    if (line[len] == '\0') return -1;
    if (line[len] != ':' && line[len + 1] != ' ') return -1;
    // "name:" at the end of the line: the value would start past the line's end.
    const char *value = line[len + 1] == '\0' ? "" : line + len + 2;
    size_t value_len = strnlen(value, UI_VALUE_SIZE - 1);
    std::memcpy(attr->value, value, value_len);
    return 0;
}

int receive_and_parse_uimsg(UiConnection *conn, UiMessage *msg) {
    if (conn == nullptr || msg == nullptr) return -1;
    *msg = UiMessage{};
    char line[UI_LINE_SIZE];
    if (conn_readline(conn, line, sizeof line) == nullptr) return -1;
    if (line[0] == '\0') return 0;
    ATA_LOG(4, "msg line: \"%s\"", log_text(line).text);
    copy_type(line, msg->type);
    if (read_headers(conn, msg, line) < 0) return -1;
    if (msg->content_length <= 0) return 1;
    return read_body(conn, msg);
}

int parse_uimsg_datagram(UiConnection *conn, UiMessage *msg) {
    if (conn == nullptr || msg == nullptr) return -1;
    const int socket = conn->socket;
    conn->socket = -1;  // every read past the datagram finds nothing
    int result = receive_and_parse_uimsg(conn, msg);
    conn->socket = socket;
    if (result == 1 && msg->content_length < announced_length(msg)) {
        release_uimsg_body(msg);
        return -1;
    }
    return result;
}
