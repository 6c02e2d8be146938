// Character tests for text from outside.  Every octet 0x80..0xFF is a valid argument: the
// value is widened as unsigned char before it reaches the C character functions.
#pragma once

#include <cctype>

inline bool char_is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool char_is_xdigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_print(char c) {
    return std::isprint(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_upper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
inline bool char_is_lower(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
inline char char_to_lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
inline char char_to_upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
