/*
 * Turns a key character into its numeric code; no character is rejected.
 */
#include "media/dtmf_keymap.h"

namespace {

constexpr int KEY_CODE_STAR = 10;
constexpr int KEY_CODE_POUND = 11;

}  // namespace

int keycode_conver(char key) {
    if (key == '*') return KEY_CODE_STAR;
    if (key == '#') return KEY_CODE_POUND;
    // '7' gives 55 - 48 = 7.
    return key - '0';
}
