// The simulated GPIO device "/dev/gpio": every pin level the daemon sets (write request 1,
// record: 32-bit little-endian pin, level byte, three zero bytes) with the loop time at which
// it was seen, and the answer of the input-state request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_device.h"

struct SimPinLevel {
    uint64_t time_ms;
    int pin;
    int level;
};

// The pin selector of the daemon's input poll.
constexpr uint16_t SIM_INPUT_SELECTOR = 160;

// Someone who wants to see "pin P went to level L" (the simulated GSM module watches its power
// key and reset line).  Every SimGpio reports to it; null: nobody.
using SimPinWatcher = void (*)(void *context, int pin, int level);
void sim_gpio_on_pin(SimPinWatcher watcher, void *context);

class SimGpio {
  public:
    // Serves `path` (the root's dev/gpio) on the event loop.
    explicit SimGpio(const std::string &path);

    bool ok() const { return device_.ok(); }
    SimDevice &device() { return device_; }

    // Every level written, in order.
    const std::vector<SimPinLevel> &levels();
    std::vector<SimPinLevel> levels_of(int pin);
    // The last level written to `pin`, or -1 when it was never written.
    int level(int pin);
    // Write requests whose record was not 8 bytes long.
    int malformed_writes();

    // The input word that the input-state request answers from now on.
    void set_input_word(uint16_t word, uint16_t selector = SIM_INPUT_SELECTOR);

  private:
    static void on_message(void *context, const SimMessage &message);

    SimDevice device_;
    std::vector<SimPinLevel> levels_;
    int malformed_ = 0;
};

// The input word of `device` (any simulated device that answers the input-state request, such
// as a line's DSP control device): sets its STATE answer.
void sim_set_input_word(SimDevice &device, uint16_t word, uint16_t selector = SIM_INPUT_SELECTOR);
