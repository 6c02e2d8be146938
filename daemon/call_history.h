// The last calls of the gateway (CALL_HISTORY_MAX, oldest dropped first), kept in memory and
// in the RAM file "/tmp/ata.calls" beside the status file, which is rewritten whole
// (daemon/ram_file.h) each time a call ends and at no other time: nothing goes to flash.
//
// The file's text: a first line beginning with "#" that names the columns, then one call per
// line, oldest first, its fields separated by one tab:
//   start answer end line direction outcome gsm_number voip_number reason
// times in seconds since 1970 (answer 0 when the call was never answered), line from 0,
// direction "gsm-to-voip" or "voip-to-gsm", outcome as call_outcome_name, numbers as the
// call gave them (a tab or a control character in them shown as "?"; empty when none), the
// reason in words.
#pragma once

#include <cstddef>
#include <string>

#include "daemon/call_record.h"

constexpr const char *CALL_HISTORY_PATH = "/tmp/ata.calls";
constexpr int CALL_HISTORY_MAX = 100;
constexpr const char *CALL_HISTORY_HEADER =
    "# start\tanswer\tend\tline\tdirection\toutcome\tgsm_number\tvoip_number\treason\n";

// Adds a call that ended and rewrites the file under the root.
void call_history_add(const CallRecord &call);
// Calls kept, and the `index`th of them (0 the oldest).
int call_history_size();
const CallRecord &call_history_at(int index);
// The file's text for the calls kept.
std::string call_history_text();
// Removes the file (a clean end of the daemon) and forgets every call.
void call_history_stop();
// Forgets every call without touching the file (tests).
void call_history_reset_for_tests();
