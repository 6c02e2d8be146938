// The states of a line and of the GSM module in an operator's words: a table of state names
// beside each function.
#pragma once

#include "core/line_channel.h"

// "idle", "ringing", "announcing", "answered for dialling", "dialling", "password",
// "calling", "connected", "checking the module", "dial tone", "star command"; a state that
// the table does not know is shown by its name.
const char *line_state_words(const LineChannel *channel);

// "no module" (no port), "starting", "restarting", "registered", "searching",
// "not registered", from the module's state name, its registration (-1 unknown, 0, 1) and
// its restarts.
const char *module_state_words(bool port_open, const char *state, int login, int restarts);
