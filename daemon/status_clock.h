// The wall-clock time of the operator's tools, read from the event loop's clock: the real
// time is taken once when the daemon starts and carried on by the loop's milliseconds, so the
// times follow the virtual clock in tests and never jump with a clock that is set meanwhile.
#pragma once

#include <cstdint>

// Seconds since 1970 now.
int64_t status_clock_now();
// The time of the last anchor: the daemon's start.
int64_t status_clock_started();
// Takes the wall time `epoch_s` as the time of the loop's clock now (the start-up passes the
// real time; tests a fixed one).
void status_clock_anchor(int64_t epoch_s);
// Forgets the anchor (tests): the next reading takes the real time anew.
void status_clock_reset_for_tests();
