/*
 * Adds the loop milliseconds elapsed since a stored anchor to the anchor's wall time; whichever
 * reading comes first sets the anchor if there is none.
 */
#include "daemon/status_clock.h"

#include <ctime>

#include "platform/event_loop.h"

namespace {

struct Anchor {
    bool set = false;
    int64_t epoch_ms = 0;
    uint64_t loop_ms = 0;
};

Anchor anchor;

}  // namespace

void status_clock_anchor(int64_t epoch_s) {
    anchor = Anchor{true, epoch_s * 1000, loop_now_ms()};
}

int64_t status_clock_now() {
    if (!anchor.set) status_clock_anchor(static_cast<int64_t>(std::time(nullptr)));
    const uint64_t since = loop_now_ms() - anchor.loop_ms;
    // Cut to whole seconds only after the sum: anchored at 100 s, 1999 ms later reads 101.
    return (anchor.epoch_ms + static_cast<int64_t>(since)) / 1000;
}

int64_t status_clock_started() {
    if (!anchor.set) status_clock_anchor(static_cast<int64_t>(std::time(nullptr)));
    return anchor.epoch_ms / 1000;
}

void status_clock_reset_for_tests() {
    anchor = Anchor{};
}
