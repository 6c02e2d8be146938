// The process-wide table of the lines' audio records and the state of the pump's interval
// timer; inside the media library only.
#pragma once

#include <cstdint>

#include "media/audio_dev.h"

struct AudioLineStats {
    uint64_t dropped;  // frames the device could not take
    bool dropping;     // the last frame was dropped: a burst is on (its line was logged)
};

struct AudioTable {
    AudioDev *lines[AUDIO_MAX_LINES];  // indexed by line, null where there is no channel
    int itimer_running;                // 1 while the interval timer runs
    AudioLineStats stats[AUDIO_MAX_LINES];
};

AudioTable &audio_table();

// Starts the interval timer (40 ms, then every 40 ms) unless it runs.
void audio_itimer_start();
// Stops the interval timer when no record plays any more.
void audio_itimer_stop_when_idle();
