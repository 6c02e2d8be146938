/*
 * Picks single fields out of a NUL-terminated response line without reading past its end. A column
 * goes through at_from, which gives null when the line is too short; at_number and at_quoted take
 * that null as an absent field, so the calls can be nested with no check between them. Nothing is
 * kept between calls and the line is left unchanged.
 */
#include "gsm/at_fields.h"

#include <strings.h>

#include <climits>
#include <cstring>

#include "platform/chars.h"
#include "platform/config_number.h"
#include "platform/log.h"

const char *at_from(const char *line, size_t position) {
    // A line of exactly `position` characters passes and yields its NUL: "+CLIP:" from position 6
    // reads as "", not null.
    if (line == nullptr || strnlen(line, position) < position) return nullptr;
    return line + position;
}

bool at_number(const char *text, int *value) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0' || *text == '\r' || *text == '\n') return false;
    // Only the sign and digits go to the conversion (and to its log line).
    char digits[24];
    size_t length = 0;
    if (*text == '-' || *text == '+') digits[length++] = *text++;
    while (char_is_digit(*text) && length < sizeof digits - 1) digits[length++] = *text++;
    digits[length] = '\0';
    // A digit still unread means the number outgrew the 23 usable characters; converting the cut
    // text would give a different value.
    if (char_is_digit(*text)) {
        ATA_LOG(2, "FAILED: number in a response line is too long");
        return false;
    }
    const auto number = parse_config_number(digits, 10, INT_MIN, INT_MAX, "number in a response");
    if (!number) return false;
    *value = static_cast<int>(*number);
    return true;
}

bool at_number_after(const char *line, char separator, int *value) {
    const char *found = std::strchr(line, separator);
    return found != nullptr && at_number(found + 1, value);
}

const char *at_quoted(const char *from, char *out, size_t out_size, bool to_end) {
    const char *open = from != nullptr ? std::strchr(from, '"') : nullptr;
    if (open == nullptr) return nullptr;
    const char *start = open + 1;
    const char *close = std::strchr(start, '"');
    if (close == nullptr && !to_end) return nullptr;
    const size_t length =
        close != nullptr ? static_cast<size_t>(close - start) : std::strlen(start);
    if (out_size > 0) {
        // With out_size 4, a quoted 12345 is stored as "123", yet the returned pointer still lies
        // past the whole field.
        const size_t kept = length < out_size ? length : out_size - 1;
        std::memcpy(out, start, kept);
        out[kept] = '\0';
    }
    return close != nullptr ? close + 1 : start + length;
}

bool at_prefix(const char *line, const char *prefix) {
    return strncasecmp(line, prefix, std::strlen(prefix)) == 0;
}

bool at_prefix_exact(const char *line, const char *prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}
