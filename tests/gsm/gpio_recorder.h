// The simulated "/dev/gpio" of the GSM tests: it records every pin write (request 1) with
// the time it was seen, and passes the power key's levels on to the simulated module.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/sim_device.h"

struct GpioWrite {
    uint64_t ms;
    int pin;
    int level;
};

class GpioRecorder {
  public:
    explicit GpioRecorder(const std::string &path) : peer_(path) {}
    bool ok() const { return peer_.ok(); }
    // Takes the connection the daemon's gpio_init made.
    bool accept() { return peer_.accept_connection(); }
    // Takes the writes that arrived; a write of `power_key_pin` reaches sim_modem_power_key.
    void drain(int power_key_pin);

    std::deque<GpioWrite> writes;  // not yet looked at by the test

  private:
    SimDevice peer_;
};
