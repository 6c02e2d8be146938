// The DSP's general-purpose pins, reached through a line's DSP control device.
#pragma once

#include <cstddef>
#include <cstdint>

// Request that configures the pins, and its 8-byte record: two zero bytes, the 16-bit
// little-endian pin mask, four zero bytes.
constexpr uint32_t VPDSP_GPIO_CONFIG_REQUEST = 0x40045648u;
constexpr size_t VPDSP_GPIO_CONFIG_RECORD_SIZE = 8;
constexpr uint16_t VPDSP_GPIO_CONFIG_MASK = 0x03C0;
// Request that reads the inputs, and its 4-byte record: the 16-bit pin selector, then the
// 16-bit input word that the driver fills in (both little-endian).
constexpr uint32_t VPDSP_GPIO_STATE_REQUEST = 0x40045652u;
constexpr size_t VPDSP_GPIO_STATE_RECORD_SIZE = 4;

// Configures the pins of the DSP behind `ctl_fd`.  0, or -1 ("SYS ERROR: %m" logged).
int vpdsp_gpio_config(int ctl_fd);
// The input word read with pin selector `pin` (0 to 65535), or -1 ("SYS ERROR: %m" logged;
// a selector outside the 16 bits fails with EINVAL).
int vpdsp_gpio_get_state(int ctl_fd, int pin);
