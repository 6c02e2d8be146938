// The board's GPIO device "/dev/gpio": output lines by number (the GSM module's reset line and
// power key hang on it) and the 500 ms poll of the DSP's GPIO input word of line 0.
#pragma once

#include <cstddef>
#include <cstdint>

// Request of "/dev/gpio" that sets one output line, and the size of its argument record: the
// pin as a 32-bit little-endian number, the level in the next byte, three zero bytes.
constexpr uint32_t GPIO_WRITE_REQUEST = 1;
constexpr size_t GPIO_WRITE_RECORD_SIZE = 8;

// Descriptor of "/dev/gpio" (-1 while closed).
extern int gpio_fd;

// Opens "/dev/gpio" read-write into gpio_fd.  The descriptor, or -1 ("SYS ERROR: %m" logged).
int gpio_init();

// Drives output `pin` to `level` (logs "id=%d state=%d" first).  0, or -1 ("SYS ERROR: %m").
int write_gpio(int pin, int level);

// Fills `record` with the write request record for `pin` and `level`.
void gpio_write_record(int pin, int level, uint8_t (&record)[GPIO_WRITE_RECORD_SIZE]);
