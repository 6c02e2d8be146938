// Refused input that comes again and again (a flood of one datagram, a stuck writer of the
// control pipe) is logged once per burst with a count, so that no outside source fills the
// log: the first refusal of an input is logged as it comes, its repeats are only counted, and
// the count is logged when the burst ends, which is at the next refusal of another input or
// at the first one after LOG_BURST_QUIET_MS without any.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t LOG_BURST_QUIET_MS = 10000;

// One kind of refusal (one per place that refuses input).
struct LogBurst {
    uint64_t input = 0;    // digest of the input refused last
    uint32_t repeats = 0;  // refusals of it not logged
    uint64_t last_ms = 0;  // the loop's time of the last refusal
    bool started = false;
};

// Notes the refusal of `length` octets of `input`.  True when the caller is to log it; when
// a burst ended with repeats, "<what>: the same refused N more times" is logged first at
// `level`.
bool log_burst_first(LogBurst &burst, const void *input, size_t length, int level,
                     const char *what);
