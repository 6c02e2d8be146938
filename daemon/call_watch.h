// Watches the state loads of every line and of the GSM module (the engine's load observer)
// and keeps what the operator's tools show of them: each line's call in progress (since
// when, its direction and numbers), how the last call of each line ended, the calls counted
// by outcome, and the module's starts.  A call begins when its line leaves "FXO IDLE STATE",
// is answered when the other side's answer ("IPPINFO_CNT", "GSMInCalling") brings it to
// "FXO CALLING STATE", and ends when the line is back in the idle state; a call refused at
// once never leaves it.  Every call that ends goes to the call
// history (daemon/call_history.h).
#pragma once

#include <cstdint>

#include "daemon/call_record.h"
#include "daemon/startup.h"

struct LineWatch {
    bool in_call;
    CallRecord call;  // the call in progress (while in_call), else the last call
    bool has_last;    // a call of this line has ended
    int64_t since;    // the start of the call in progress, else the end of the last one
};

struct ModuleWatch {
    int32_t restarts;  // power-ups after the first
    int64_t started;   // the last power-up began (0 before the first)
};

// Starts watching (start-up, before the channels and the module are made).
void call_watch_start();
// Takes the numbers of the calls in progress from their channels (each turn of the loop:
// the GSM caller's number may arrive after the call began).
void call_watch_refresh();
const LineWatch &call_watch_line(int line);
const ModuleWatch &call_watch_module();
// Calls ended with `outcome` since the start.
int32_t call_watch_count(CallOutcome outcome);
// Stops watching and forgets everything (the end of the daemon; tests).
void call_watch_stop();
