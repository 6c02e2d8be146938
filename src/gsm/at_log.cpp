/*
 * Turns AT text into one printable log line, but only while gsm_debug is set. at_debug_log
 * provides a stack buffer sized for the worst case, at_escape fills it character by character
 * through escape_char, and the result is logged at level 4.
 */
#include "gsm/at_log.h"

#include <cstdio>

#include "gsm/gsm_globals.h"
#include "platform/chars.h"
#include "platform/log.h"

namespace {

// The escaped form of one character into `piece` (5 bytes); its length.
size_t escape_char(unsigned char c, char *piece) {
    switch (c) {
        case '\r':
            return static_cast<size_t>(std::snprintf(piece, 5, "\\r"));
        case '\n':
            return static_cast<size_t>(std::snprintf(piece, 5, "\\n"));
        case '\t':
            return static_cast<size_t>(std::snprintf(piece, 5, "\\t"));
        case '\\':
            return static_cast<size_t>(std::snprintf(piece, 5, "\\\\"));
        default:
            break;
    }
    // The unsigned type keeps the code at two hex digits: 0x1a becomes four characters, which with
    // the NUL fill the 5 bytes.
    if (!char_is_print(static_cast<char>(c)))
        return static_cast<size_t>(std::snprintf(piece, 5, "\\x%02x", c));
    piece[0] = static_cast<char>(c);
    piece[1] = '\0';
    return 1;
}

}  // namespace

char *at_escape(const char *text, char *out, size_t out_size) {
    if (out_size == 0) return out;
    size_t used = 0;
    for (const char *p = text; p != nullptr && *p != '\0'; ++p) {
        char piece[5];
        const size_t length = escape_char(static_cast<unsigned char>(*p), piece);
        // An escape goes in whole or not at all: with out_size 4, "ab" and a CR give just "ab".
        if (used + length >= out_size) break;
        for (size_t i = 0; i < length; ++i) out[used++] = piece[i];
    }
    out[used] = '\0';
    return out;
}

void at_debug_log(const char *text) {
    if (gsm_globals().gsm_debug == 0 || text == nullptr) return;
    char escaped[at_escaped_size(TTY_LINE_MAX + 2)];
    ATA_LOG(4, "%s", at_escape(text, escaped, sizeof escaped));
}
