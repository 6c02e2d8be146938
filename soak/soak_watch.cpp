#include "soak_watch.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "group/group_server.h"
#include "group/group_state.h"
#include "gsm/gsm.h"

namespace {

// The figures may settle a little after the warm-up (a timer made on first use); growth
// beyond these is a leak.
constexpr uint64_t TIMER_SLACK = 4;
// The heap is the whole process's (the simulated board's records too, which the soak empties
// at quiet moments but whose buffers keep their size), so it may settle a little higher; under
// the address sanitizer every block carries its guard zones and the simulator's buffers weigh
// several times more.
#ifdef SOAK_ASAN
constexpr uint64_t HEAP_SLACK = 4 << 20;
#else
constexpr uint64_t HEAP_SLACK = 1 << 20;
#endif
constexpr uint64_t WARM_UP_MS = 3600000;

// Each member in the group server's list holds its expiry timer: as many as members report.
int group_member_timers() {
    const GroupServer *server = group_state().svr;
    return server != nullptr ? datalist_size(server->members) : 0;
}

}  // namespace

void SoakWatch::step() {
    const int queued = gsm_queue_length();
    SoakTally &tally = w_.report.tally;
    tally.queue_peak = std::max(tally.queue_peak, queued);
    if (queued > SOAK_QUEUE_BOUND && !queue_reported_) {
        w_.violation("the AT queue holds " + std::to_string(queued) + " commands (bound " +
                     std::to_string(SOAK_QUEUE_BOUND) + "); " + w_.describe());
        queue_reported_ = true;
    }
    if (queued <= SOAK_QUEUE_BOUND / 2) queue_reported_ = false;
}

void SoakWatch::compare(const char *what, uint64_t now_value, uint64_t baseline, uint64_t slack,
                        bool &reported) {
    if (now_value <= baseline + slack || reported) return;
    w_.violation(std::string(what) + " grew from " + std::to_string(baseline) + " to " +
                 std::to_string(now_value) + " between calls");
    reported = true;
}

void SoakWatch::quiet_moment() {
    w_.board.forget_records();
    SoakResources now = w_.board.resources();
    now.timers -= group_member_timers();
    SoakTally &tally = w_.report.tally;
    tally.heap_peak = std::max(tally.heap_peak, now.heap);
    if (!have_baseline_) {
        if (w_.now() < WARM_UP_MS) return;
        baseline_ = now;
        have_baseline_ = true;
        tally.heap_baseline = now.heap;
        return;
    }
    compare("armed timers", static_cast<uint64_t>(now.timers),
            static_cast<uint64_t>(baseline_.timers), TIMER_SLACK, timers_reported_);
    compare("descriptors watched by the loop", static_cast<uint64_t>(now.watched),
            static_cast<uint64_t>(baseline_.watched), 0, watched_reported_);
    const bool seen = descriptors_reported_;
    compare("open descriptors", static_cast<uint64_t>(now.descriptors),
            static_cast<uint64_t>(baseline_.descriptors), 0, descriptors_reported_);
    if (!seen && descriptors_reported_ && w_.verbose)
        w_.report.detail("    open descriptors: %s\n", soak_open_descriptors().c_str());
    compare("heap bytes", now.heap, baseline_.heap, HEAP_SLACK, heap_reported_);
}
