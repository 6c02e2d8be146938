// The board's GPIO device "/dev/gpio": output lines by number (the GSM module's reset line and
// power key hang on it) and the 500 ms poll of the DSP's GPIO input word of line 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event_loop.h"

constexpr const char *GPIO_DEVICE_PATH = "/dev/gpio";

// Request of "/dev/gpio" that sets one output line, and the size of its argument record: the
// pin as a 32-bit little-endian number, the level in the next byte, three zero bytes.
constexpr uint32_t GPIO_WRITE_REQUEST = 1;
constexpr size_t GPIO_WRITE_RECORD_SIZE = 8;

// The input poll: its period and the pin selector of the DSP's input word.
constexpr uint64_t GPIO_POLL_MS = 500;
constexpr int GPIO_POLL_PIN_SELECTOR = 160;

// Descriptor of "/dev/gpio" (-1 while closed).
extern int gpio_fd;

// Opens "/dev/gpio" read-write into gpio_fd.  The descriptor, or -1 ("SYS ERROR: %m" logged).
int gpio_init();

// Drives output `pin` to `level` (logs "id=%d state=%d" first).  0, or -1 ("SYS ERROR: %m").
int write_gpio(int pin, int level);

// Starts the 500 ms poll of the input word on `line0_ctl_fd`, the DSP control descriptor of
// line 0.  With -1 (line 0 does not exist) no poll runs and one line says so.  Always 0.  A
// second call polls the new descriptor on the same timer.
int gpio_monitor_create(int line0_ctl_fd);

// The input word of the latest successful poll (0 before the first).
uint16_t gpio_input_state();
// The poll timer `gpio_m`, or null while no poll runs.
TimerHandle gpio_poll_timer();

// Closes "/dev/gpio", drops the poll and its timer: fresh state for a test.
void gpio_reset_for_tests();
