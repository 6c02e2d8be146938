// What a member's Discovery or KeepAlive reports: its GSM number and its line state.  Both
// come from the network, so both are checked before the server acts on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "group/ui_message.h"

// The value of the last attribute whose name begins with `prefix` (any case), or null: "num"
// finds "num" and "numero".
const char *last_attribute(const UiMessage *msg, const char *prefix);

// Whether the message carries an attribute named "action" (any case): the server's answer to
// a Discovery ("action:Ack"), which is never answered again.
bool is_discovery_answer(const UiMessage *msg);

// A number the server may forward to: one optional leading "+", then 1 to 20 characters in
// all, every other one a digit.
bool member_number_ok(const char *number);

// The state a member reports: a decimal number in the 32-bit range, read as atoi reads it
// (leading spaces, a sign, the digits; text after them ignored).  False for text that does
// not start with a number or a number beyond the range.
bool member_state_value(const char *text, int32_t *state);
