// The board of the daemon's benchmarks: a temporary root with every subsystem of the daemon
// configured on (8 lines, blinking LEDs, the daily restart, a group server, the SMS server
// client), laid out by the simulator library.
#pragma once

#include <functional>
#include <string>

constexpr int BENCH_LINES = 8;

// Makes the root (mkdtemp under /tmp), moves the process there and writes the settings.  The
// root's path, or an empty text on failure (with a message on standard error).
std::string bench_root();
// Removes the root and goes back to "/".
void remove_bench_root(const std::string &root);

// Serves the loop (and so the board) in real time until `done`, at most `limit_ms`: false
// when the time ran out.
bool serve_real_time(const std::function<bool()> &done, int limit_ms);

// Milliseconds of the monotonic clock, with fractions.
double monotonic_ms();
