// The one checked way to turn a configuration value into a number.
//
// The conversions the daemon uses are strtoul/strtol with base 0 ("0x1F", "017", "12"),
// decimal, and atoi.  For ordinary values these helpers give what those conversions give
// (leading white space skipped, trailing text ignored, no digits at all giving 0).  A value
// that does not fit the range the caller names (a negative line count, a pin number beyond
// its type, an overflowing interval) is treated as absent, with one "FAILED" line at level 2.
#pragma once

#include <cstdint>
#include <optional>

// Parses `text` with `base` (0 or 10).  Null text gives nullopt without a log line.
std::optional<int64_t> parse_config_number(const char *text, int base, int64_t min, int64_t max,
                                           const char *what);

// For a setting that the caller limits itself: parses `text` as parse_config_number does over
// the whole 64-bit range, except that a number beyond 64 bits gives the nearest 64-bit value
// (with the "FAILED" line) instead of nothing, so a huge value stays above every limit and a
// huge negative one below.  Null text gives nullopt without a log line.
std::optional<int64_t> parse_config_number_saturated(const char *text, int base, const char *what);

// Reads `key` from the store and parses it; absent or out of range gives `fallback`.
int64_t config_number(const char *key, int base, int64_t min, int64_t max, int64_t fallback);
