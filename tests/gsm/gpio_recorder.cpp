/*
 * Turns the simulated GPIO device's raw messages into timed pin writes and forwards one pin's
 * levels to the simulated modem.
 */
#include "gpio_recorder.h"

#include "device/gpio.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "sim_modem.h"

void GpioRecorder::drain(int power_key_pin) {
    for (const SimMessage &message : peer_.receive_all()) {
        if (message.kind != SIM_IOCTL || message.request != GPIO_WRITE_REQUEST ||
            message.payload.size() != GPIO_WRITE_RECORD_SIZE)
            continue;
        const auto &p = message.payload;
        // The pin number comes as four bytes, lowest first: 5, 0, 0, 0 is pin 5.
        const int pin = static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
        const int level = p[4];
        writes.push_back({loop_now_ms(), pin, level});
        if (pin == power_key_pin) sim_modem_power_key(level);
    }
}
