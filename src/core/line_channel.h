// The part of a telephone channel that the channel registry reads.  The channel object of the
// call subsystem derives from it (struct FxoChannel : LineChannel), so its state machine stays
// the first member.
#pragma once

#include "core/state_machine.h"

struct LineChannel {
    StateMachine sm;
    int line;        // line index, 0 to 7
    int login;       // non-zero while the line is registered with the VoIP server
    int hook_state;  // 0 on hook
    // The StateMachine of the channel's LED (the LED object begins with it), or null.
    StateMachine *led;
};
