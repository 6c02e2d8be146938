// The part of a telephone channel that the subsystems below the call subsystem read: the
// channel registry (line, login, hook state, LED) and the GSM response parser (the caller
// number, the ringing flag and the hook state last reported to the VoIP agent).  The channel
// object of the call subsystem derives from it (struct FxoChannel : LineChannel), so its state
// machine stays the first member.
#pragma once

#include "core/state_machine.h"

struct LineChannel {
    StateMachine sm;
    int line;        // line index, 0 to 7
    int login;       // non-zero while the line is registered with the VoIP server
    int hook_state;  // 0 on hook
    // The StateMachine of the channel's LED (the LED object begins with it), or null.
    StateMachine *led;
    // The GSM caller's number from "+CLIP": heap text owned by the channel, or null.
    char *caller_id;
    int gsm_ringing;   // 1 from "RING" until the call is taken further
    int voip_offhook;  // 1 after "hd" was sent to the VoIP agent, 0 after "hu"
};
