// Small string helpers.
//
// The 16-bit strings are arrays of 16-bit little-endian units (two octets each, low octet
// first, whatever the host's byte order) ending in a zero unit.
#pragma once

#include <cstdint>

// Skips leading white space, overwrites trailing white space with NUL characters and returns
// the first character that is not white space (an empty text for an empty or all-white text).
char *chop(char *text);

// Length in units, without the terminating zero unit.
int strlen16bit(const uint8_t *text);
// Copies `source` with its terminator into `destination` (room for strlen16bit + 1 units);
// returns `destination`.
uint8_t *strcpy16bit(uint8_t *destination, const uint8_t *source);
// Compares by unit value: negative, 0 or positive.
int strcmp16bit(const uint8_t *a, const uint8_t *b);
// A heap copy (release with std::free), or null when the heap is exhausted.
uint8_t *strdup16bit(const uint8_t *source);
// A heap 16-bit copy of an 8-bit string, each octet widened to one unit (release with
// std::free), or null when the heap is exhausted.
uint8_t *strto16bit(const char *source);

// Compares two counted strings: `alen` - `blen` when the lengths differ; -1 when the length is
// 0 or below or the first, last or middle characters differ; 0 for a length of 1 or 2 after
// those tests; otherwise the comparison (as memcmp) of the characters between the first and
// the last.
int qnstrcmp(const char *a, int alen, const char *b, int blen);

// The r5 hash of at most `n` characters of `text` (up to its NUL).  Each character is taken
// as a signed value c in -128..127 (as the hash is defined, whatever the signedness of char):
// hash = (hash + c * 16 + floor(c / 16)) * 11, from 0, wrapping modulo 2^32.
uint32_t r5_hash(const char *text, int n);
