/*
 * Turns the write requests a SimDevice takes into a list of pin levels, by a message hook. The
 * queries serve the device first, so they include what still waits in the socket, and then filter
 * that list.
 */
#include "sim/sim_gpio.h"

#include "device/gpio.h"
#include "platform/device.h"

namespace {

struct PinWatch {
    SimPinWatcher watcher = nullptr;
    void *context = nullptr;
};

// One watcher serves the whole process: setting another replaces it for every SimGpio.
PinWatch pin_watch;

}  // namespace

void sim_gpio_on_pin(SimPinWatcher watcher, void *context) {
    pin_watch = PinWatch{watcher, context};
}

SimGpio::SimGpio(const std::string &path) : device_(path, SimServe::ON_LOOP) {
    // The hook keeps this pointer, so the object must stay where it is; its SimDevice member
    // cannot be copied, which rules out copying it.
    device_.add_message_hook(on_message, this);
}

void SimGpio::on_message(void *context, const SimMessage &message) {
    auto *gpio = static_cast<SimGpio *>(context);
    if (message.kind != SIM_IOCTL || message.request != GPIO_WRITE_REQUEST) return;
    const std::vector<uint8_t> &p = message.payload;
    if (p.size() != GPIO_WRITE_RECORD_SIZE) {
        ++gpio->malformed_;
        return;
    }
    // The record 05 00 00 00 01 00 00 00 reads as pin 5 at level 1; the last three bytes are not
    // looked at.
    const uint32_t pin = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    const SimPinLevel seen{message.time_ms, static_cast<int>(pin), p[4]};
    gpio->levels_.push_back(seen);
    if (pin_watch.watcher != nullptr) pin_watch.watcher(pin_watch.context, seen.pin, seen.level);
}

const std::vector<SimPinLevel> &SimGpio::levels() {
    device_.serve();
    return levels_;
}

std::vector<SimPinLevel> SimGpio::levels_of(int pin) {
    std::vector<SimPinLevel> found;
    for (const SimPinLevel &seen : levels())
        if (seen.pin == pin) found.push_back(seen);
    return found;
}

int SimGpio::level(int pin) {
    const std::vector<SimPinLevel> found = levels_of(pin);
    return found.empty() ? -1 : found.back().level;
}

int SimGpio::malformed_writes() {
    device_.serve();
    return malformed_;
}

void SimGpio::set_input_word(uint16_t word, uint16_t selector) {
    sim_set_input_word(device_, word, selector);
}

void sim_set_input_word(SimDevice &device, uint16_t word, uint16_t selector) {
    // The selector goes before the word, each low byte first: selector 160 with word 0x1234 gives
    // A0 00 34 12.
    device.set_state(SIM_STATE_REQUEST,
                     {static_cast<uint8_t>(selector & 0xFF), static_cast<uint8_t>(selector >> 8),
                      static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
}
