/*
 * Turns outside text into something one log line can hold: log_text measures and cuts the input,
 * log_escape copies it piece by piece, and escape_char picks the form of each character. The
 * result is returned by value, so calls share no buffer.
 */
#include "platform/log_text.h"

#include <cstdio>
#include <cstring>

#include "platform/chars.h"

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
    if (!char_is_print(static_cast<char>(c)))
        return static_cast<size_t>(std::snprintf(piece, 5, "\\x%02x", c));
    piece[0] = static_cast<char>(c);
    piece[1] = '\0';
    return 1;
}

}  // namespace

char *log_escape(const char *text, size_t length, char *out, size_t out_size) {
    if (out_size == 0) return out;
    size_t used = 0;
    for (size_t i = 0; text != nullptr && i < length && text[i] != '\0'; ++i) {
        char piece[5];
        const size_t piece_length = escape_char(static_cast<unsigned char>(text[i]), piece);
        // The >= keeps a byte for the NUL: with out_size 5 and 2 used, a two-character escape fits
        // (4), a four-character one does not (6).
        if (used + piece_length >= out_size) break;
        std::memcpy(out + used, piece, piece_length);
        used += piece_length;
    }
    out[used] = '\0';
    return out;
}

LogText log_text(const char *text, size_t length) {
    LogText shown{};
    const size_t real = text != nullptr ? strnlen(text, length) : 0;
    const bool cut = real > LOG_TEXT_MAX;
    // The size given leaves out the three spare bytes of LogText, so the dots fit even when all
    // 160 characters take four: 640 + 3 + NUL is 644.
    log_escape(text, cut ? LOG_TEXT_MAX : real, shown.text, log_escaped_size(LOG_TEXT_MAX));
    if (cut) std::strcat(shown.text, "...");
    return shown;
}

LogText log_text(const char *text) {
    return log_text(text, text != nullptr ? std::strlen(text) : 0);
}
