// The status file's writer (daemon/status_file.h).  After every turn of the loop it takes a
// snapshot of the subsystems and compares it with the one last written: nothing happens while
// they are equal; a change is written at once, or, within a second of the last write, when
// that second is over (one one-shot timer).  So an idle daemon writes nothing and wakes for
// nothing, and the file never trails what changed by more than a second.
#pragma once

// Starts watching the loop's turns (after the start-up); the loop's first turn writes the
// first file.
void status_publish_start();
// Removes the file and stops watching (a clean end of the daemon).
void status_publish_stop();
// Number of times the file was written since the start (tests, benchmarks).
int status_publish_writes();
// True while a change waits for the rest of its second (the writer's one timer runs).
bool status_publish_waiting();
// Forgets everything (tests), also the call watch, the call history and the counters: the
// next start begins afresh.
void status_publish_reset_for_tests();
