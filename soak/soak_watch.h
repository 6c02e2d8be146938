// The invariants that hold at any moment: the AT queue below its bound, and, at quiet moments
// (no call, no command, no fault), the loop's timers (less one expiry timer for each member of
// the group) and descriptors, the process's open descriptors and its heap back at the level
// of the first quiet moment after the warm-up.
#pragma once

#include <cstdint>

#include "soak_world.h"

class SoakWatch {
  public:
    explicit SoakWatch(SoakWorld &world) : w_(world) {}
    // Every step.
    void step();
    // At a quiet moment.
    void quiet_moment();

  private:
    void compare(const char *what, uint64_t now_value, uint64_t baseline, uint64_t slack,
                 bool &reported);

    SoakWorld &w_;
    bool have_baseline_ = false;
    SoakResources baseline_;
    bool queue_reported_ = false;
    bool timers_reported_ = false;
    bool watched_reported_ = false;
    bool descriptors_reported_ = false;
    bool heap_reported_ = false;
};
