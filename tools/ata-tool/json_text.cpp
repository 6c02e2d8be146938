/*
 * Writes text as a JSON string in one pass, deciding by the octet at hand. Quotes, backslashes and
 * control characters are escaped and other ASCII is copied; anything from 0x80 up goes to
 * utf8_sequence, whose length tells how far to advance and whose character tells surrogates from
 * the rest.
 */
#include "json_text.h"

#include <cstdint>

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` and its character, or 0 when the
// octet at `at` begins none.  Surrogates count as well-formed here.
int utf8_sequence(const unsigned char *at, uint32_t *character) {
    struct Form {
        unsigned char first_lead, last_lead;
        int length;
        uint32_t lead_bits, lowest;
    };
    // C0 and C1 are left out because they could only begin overlong forms, and F5 upwards because
    // they would exceed 0x10FFFF.
    static constexpr Form forms[] = {
        {0xC2, 0xDF, 2, 0x1F, 0x80},
        {0xE0, 0xEF, 3, 0x0F, 0x800},
        {0xF0, 0xF4, 4, 0x07, 0x10000},
    };
    const unsigned char lead = at[0];
    int length = 0;
    uint32_t value = 0;
    uint32_t lowest = 0;
    for (const Form &form : forms) {
        if (lead < form.first_lead || lead > form.last_lead) continue;
        length = form.length;
        value = lead & form.lead_bits;
        lowest = form.lowest;
    }
    if (length == 0) return 0;
    for (int k = 1; k < length; ++k) {
        if (!is_continuation(at[k])) return 0;  // the terminator included
        // Each continuation octet adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
        value = (value << 6) | (at[k] & 0x3Fu);
    }
    // Refuses overlong forms: E0 80 80 decodes to 0, below the 0x800 that three octets must reach.
    if (value < lowest || value > 0x10FFFF) return 0;
    *character = value;
    return length;
}

}  // namespace

void print_json_string(FILE *out, const char *text) {
    std::fputc('"', out);
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    while (*at != '\0') {
        const unsigned char c = *at;
        if (c == '"' || c == '\\') {
            std::fprintf(out, "\\%c", c);
            ++at;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            std::fprintf(out, "\\u%04x", c);
            ++at;
            continue;
        }
        if (c < 0x80) {
            std::fputc(c, out);
            ++at;
            continue;
        }
        uint32_t character = 0;
        const int length = utf8_sequence(at, &character);
        if (length == 0) {
            std::fprintf(out, "\\u%04x", c);
            ++at;
        } else if (character >= 0xD800 && character <= 0xDFFF) {
            std::fprintf(out, "\\u%04x", static_cast<unsigned>(character));
            at += length;
        } else {
            std::fwrite(at, 1, static_cast<size_t>(length), out);
            at += length;
        }
    }
    std::fputc('"', out);
}
