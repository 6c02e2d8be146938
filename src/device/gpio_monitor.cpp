/*
 * Polls the GPIO input word with a one-shot timer that its own callback arms again, and keeps the
 * latest good reading for gpio_input_state. Its reset also closes the descriptor opened by
 * gpio_init.
 */
#include "device/gpio.h"
#include "media/vpdsp_gpio.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

struct GpioMonitor {
    int ctl_fd = -1;
    TimerHandle gpio_m = nullptr;
    uint8_t gpio_state[2] = {0, 0};  // low byte first
};

GpioMonitor monitor;

constexpr int ONCE = 1;

void gpio_poll(void *) {
    stop_timer(monitor.gpio_m);
    const int word = vpdsp_gpio_get_state(monitor.ctl_fd, GPIO_POLL_PIN_SELECTOR);
    // A failed read (already logged) is no input word: the last one stays.
    if (word >= 0) {
        // Only the low 16 bits are kept: 0x12345 is stored as 0x45, 0x23 and read back as 0x2345.
        monitor.gpio_state[0] = static_cast<uint8_t>(word & 0xFF);
        monitor.gpio_state[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
    }
    // Armed after a failed read too, so one error does not end the polling.
    start_timer(monitor.gpio_m, ONCE);
}

}  // namespace

int gpio_monitor_create(int line0_ctl_fd) {
    if (line0_ctl_fd < 0) {
        ATA_LOG(4, "no line 0: the GPIO input poll is not started");
        return 0;
    }
    monitor.ctl_fd = line0_ctl_fd;
    // A repeated call keeps the existing timer; creating another would lose the old handle.
    if (monitor.gpio_m == nullptr) monitor.gpio_m = create_timer(GPIO_POLL_MS, nullptr, gpio_poll);
    start_timer(monitor.gpio_m, ONCE);
    return 0;
}

uint16_t gpio_input_state() {
    return static_cast<uint16_t>(monitor.gpio_state[0] | monitor.gpio_state[1] << 8);
}

TimerHandle gpio_poll_timer() {
    return monitor.gpio_m;
}

void gpio_reset_for_tests() {
    if (monitor.gpio_m != nullptr) destroy_timer(monitor.gpio_m);
    monitor = GpioMonitor{};
    if (gpio_fd >= 0) device_close(gpio_fd);
    gpio_fd = -1;
}
