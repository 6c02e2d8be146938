// How a call ended, read from the event that brought its line back to "FXO IDLE STATE" and
// the state it left: a table of cases beside the function, first match wins.
#pragma once

#include "daemon/call_record.h"

struct CallEnding {
    CallOutcome outcome;
    const char *reason;  // a constant text
};

// `state` is the state the line left (the idle state itself for a call refused at once),
// `event` the event whose handler ended the call (null: none known), `answered` whether the
// call was connected.  `module_registered` tells a VoIP call refused at once because the
// module is not registered from one refused because it carries another line's call.
CallEnding call_ending(const char *state, const char *event, bool answered, bool module_registered);
