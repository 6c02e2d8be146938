// One fault of the soak, injected at a random moment and ended after its time: the module
// silent, the serial device gone and back, garbage and over-long lines on the serial line,
// ERROR to every command, the agent's sockets gone and the agent restarting, the store locked
// by another writer, the module answering seconds late, line 0's DSP control device closing
// (the daemon ends its process for it, and the soak starts it again: it must come back).  After it
// ends, the module must be registered again (and line 0 logged in) within the recovery bound.
#pragma once

#include <cstdint>
#include <string>

#include "soak_world.h"

class SoakFault {
  public:
    explicit SoakFault(SoakWorld &world);
    ~SoakFault();
    SoakFault(const SoakFault &) = delete;
    SoakFault &operator=(const SoakFault &) = delete;

    // False once the fault is over and the daemon recovered (or the bound ran out).
    bool step();
    uint64_t next_action() const;

  private:
    enum class Kind {
        SILENT,
        UNPLUGGED,
        GARBAGE,
        ERRORS,
        AGENT_RESTART,
        STORE_LOCKED,
        SLOW,
        DSP_CLOSED,
        COUNT
    };
    void begin();
    void end();
    bool recovered() const;
    void send_garbage();

    SoakWorld &w_;
    Kind kind_;
    uint64_t ends_at_;
    uint64_t ended_at_ = 0;
    bool over_ = false;
    uint64_t delay_ms_ = 0;    // SLOW: how late the module answers
    int restarts_before_ = 0;  // DSP_CLOSED: the daemon's restarts before the fault
};
