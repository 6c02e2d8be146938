/*
 * Decides whether a refused input is logged or merely counted, by comparing its digest and the
 * loop's time with what the caller's LogBurst remembers from the refusal before.
 */
#include "platform/log_burst.h"

#include "platform/event_loop.h"
#include "platform/log.h"

namespace {

// 64-bit FNV-1a: equal inputs give equal digests, and a flood of one input is one digest.
uint64_t digest(const void *input, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    const auto *octets = static_cast<const unsigned char *>(input);
    for (size_t i = 0; octets != nullptr && i < length; ++i) {
        hash ^= octets[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

bool log_burst_first(LogBurst &burst, const void *input, size_t length, int level,
                     const char *what) {
    const uint64_t now = loop_now_ms();
    const uint64_t refused = digest(input, length);
    const bool same_burst =
        burst.started && refused == burst.input && now - burst.last_ms < LOG_BURST_QUIET_MS;
    // Repeats move this time too, so the quiet period counts from the latest refusal: one every 9
    // s stays a single burst, while a gap of exactly 10000 ms ends it.
    burst.last_ms = now;
    if (same_burst) {
        ++burst.repeats;
        return false;
    }
    if (burst.repeats > 0)
        ATA_LOG(level, "%s: the same refused %u more times", what,
                static_cast<unsigned>(burst.repeats));
    burst.input = refused;
    burst.repeats = 0;
    burst.started = true;
    return true;
}
