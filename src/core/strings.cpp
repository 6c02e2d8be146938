/*
 * Trims 8-bit text in place, handles zero-terminated 16-bit strings as octet pairs, and compares
 * and hashes 8-bit text. The 16-bit copies first measure their source with strlen16bit, then move
 * two octets per unit plus the terminator.
 */
#include "core/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/chars.h"

namespace {

// Reading octet by octet needs no alignment: octets 0x34, 0x12 give 0x1234 on any host.
unsigned unit_at(const uint8_t *text, int index) {
    return static_cast<unsigned>(text[2 * index]) | static_cast<unsigned>(text[2 * index + 1]) << 8;
}

}  // namespace

// The result may point past the start of the buffer, so a heap caller must keep the original
// pointer for freeing.
char *chop(char *text) {
    while (char_is_space(*text)) ++text;
    size_t length = std::strlen(text);
    while (length > 0 && char_is_space(text[length - 1])) text[--length] = '\0';
    return text;
}

int strlen16bit(const uint8_t *text) {
    int length = 0;
    while (unit_at(text, length) != 0) ++length;
    return length;
}

uint8_t *strcpy16bit(uint8_t *destination, const uint8_t *source) {
    const size_t octets = 2 * (static_cast<size_t>(strlen16bit(source)) + 1);
    // memmove lets the two buffers overlap.
    std::memmove(destination, source, octets);
    return destination;
}

int strcmp16bit(const uint8_t *a, const uint8_t *b) {
    for (int i = 0;; ++i) {
        const unsigned ua = unit_at(a, i);
        const unsigned ub = unit_at(b, i);
        if (ua != ub) return ua < ub ? -1 : 1;
        // Both strings end here, since the units are already known to be equal.
        if (ua == 0) return 0;
    }
}

uint8_t *strdup16bit(const uint8_t *source) {
    const size_t octets = 2 * (static_cast<size_t>(strlen16bit(source)) + 1);
    auto *copy = static_cast<uint8_t *>(std::malloc(octets));
    if (copy != nullptr) std::memcpy(copy, source, octets);
    return copy;
}

uint8_t *strto16bit(const char *source) {
    const size_t length = std::strlen(source);
    auto *wide = static_cast<uint8_t *>(std::malloc(2 * (length + 1)));
    if (wide == nullptr) return nullptr;
    // Running up to and including `length` widens the NUL into the zero unit.
    for (size_t i = 0; i <= length; ++i) {
        wide[2 * i] = static_cast<uint8_t>(source[i]);
        wide[2 * i + 1] = 0;
    }
    return wide;
}

int qnstrcmp(const char *a, int alen, const char *b, int blen) {
    if (alen != blen) {
        const int64_t difference = int64_t{alen} - int64_t{blen};  // never overflows
        return difference > INT32_MAX   ? INT32_MAX
               : difference < INT32_MIN ? INT32_MIN
                                        : static_cast<int>(difference);
    }
    const int length = alen;
    if (length <= 0) return -1;
    if (a[0] != b[0] || a[length - 1] != b[length - 1] || a[length / 2] != b[length / 2]) {
        return -1;
    }
    if (length <= 2) return 0;
    // For length 5, indexes 0, 4 and 2 were tested above; this compares indexes 1 to 3.
    return std::memcmp(a + 1, b + 1, static_cast<size_t>(length - 2));
}

uint32_t r5_hash(const char *text, int n) {
    uint32_t hash = 0;
    for (int i = 0; i < n && text[i] != '\0'; ++i) {
        const int c = static_cast<signed char>(text[i]);
        // Plain division rounds toward zero: for c = -1 it gives 0, while this gives -(16 / 16) =
        // -1.
        const int quotient = c >= 0 ? c / 16 : -((15 - c) / 16);  // rounded down
        hash = (hash + static_cast<uint32_t>(c * 16 + quotient)) * 11u;
    }
    return hash;
}
