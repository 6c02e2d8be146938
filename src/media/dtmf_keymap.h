// The keys of the DTMF detector: which set of frequencies is which key, and the key codes
// handed to the channel.
//
// A frequency set is 8 bits, bit i for resonator i: bits 0 to 3 the low group (697, 770, 852,
// 941 Hz), bits 4 to 7 the high group (1209, 1336, 1477, 1633 Hz).  Exactly one low and one
// high frequency give a key of the keypad:
//
//              1209  1336  1477  1633 Hz
//      697 Hz    1     2     3     A
//      770 Hz    4     5     6     B
//      852 Hz    7     8     9     C
//      941 Hz    *     0     #     D
//
// The empty set is NUL (no key); every other set is '?'.
#pragma once

#include <array>
#include <cstdint>

constexpr int DTMF_GROUP_SIZE = 4;
constexpr int DTMF_HIGH_GROUP_FIRST_BIT = 4;
constexpr char DTMF_NO_KEY = '\0';
constexpr char DTMF_BAD_KEY = '?';

// Rows: low frequency; columns: high frequency.
constexpr char dtmf_keypad[DTMF_GROUP_SIZE][DTMF_GROUP_SIZE + 1] = {"123A", "456B", "789C", "*0#D"};

constexpr std::array<char, 256> make_dtmf_key_map() {
    std::array<char, 256> map{};
    for (char &entry : map) entry = DTMF_BAD_KEY;
    map[0] = DTMF_NO_KEY;
    for (int low = 0; low < DTMF_GROUP_SIZE; ++low)
        for (int high = 0; high < DTMF_GROUP_SIZE; ++high)
            map[(1u << low) | (1u << (DTMF_HIGH_GROUP_FIRST_BIT + high))] = dtmf_keypad[low][high];
    return map;
}

// The key of each frequency set.
inline constexpr std::array<char, 256> dtmf_key_map = make_dtmf_key_map();

// A key is valid when it is neither NUL nor '?'.
constexpr bool dtmf_key_is_valid(char key) {
    return key != DTMF_NO_KEY && key != DTMF_BAD_KEY;
}

// The key code of a key character: '0' to '9' give 0 to 9, '*' 10, '#' 11; any other character
// gives its code minus that of '0' ('A' to 'D' give 17 to 20, which the channel ignores).
int keycode_conver(char key);
