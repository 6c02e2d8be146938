// The digit map: the optional file "/tmp/digit_map", read once at start-up and turned into
// plan text that the configured plans may be combined with (USE_LOADED_DIGIT_MAP "1").
//
// File format, one line per rule: "prefix, count" becomes the prefix (with a "0" in front
// when it does not begin with one), count times "x", then ":|"; a line without a comma is
// copied unchanged and must carry its own "|".
#pragma once

#include "dialplan/dial_limits.h"

constexpr const char *DIGIT_MAP_PATH = "/tmp/digit_map";

// The process-wide loaded map.
struct DigitMapState {
    char d_plan_b[DIGIT_MAP_SIZE];  // plan text made from the map file; empty when none
    int digit_map_loaded;           // 1 once a map was read
};

const DigitMapState &digit_map_state();
// Forgets the loaded map (tests, and tools that load a map of their own).
void reset_digit_map();

// Reads the map file under the root into d_plan_b.  A missing file gives no map, silently;
// a file that is no regular file (a link, a pipe), belongs to another user than root or the
// daemon's own, or that others may write is refused with one "FAILED" line and gives none;
// an empty or unreadable one logs "No digit map loaded!".  Only the first 4095 bytes are
// read: of a longer file the line cut by that limit is dropped (unless its line feed is the
// very next byte), with one "FAILED" line.
void load_digit_map();

// Converts map text into plan text in `out` and returns its length.  Converted lines are
// kept while they fit whole (8191 characters); the line that does not fit and every line
// after it are dropped, with one "FAILED" line.  A count that is negative or beyond
// 2147483647 ends the map in the same way (the "FAILED" line names the count).  The text is
// not changed.
int parse_dial_plan(const char *text, char (&out)[DIGIT_MAP_SIZE]);

// 1 when USE_LOADED_DIGIT_MAP is "1" and a map was loaded, else 0.
int use_load_digit_map();

// Writes the loaded map followed directly by `plan` into `out` (8191 characters at most;
// what does not fit is cut after its last whole rule, with one "FAILED" line).
void get_digit_map(char (&out)[DIGIT_MAP_SIZE], const char *plan);
