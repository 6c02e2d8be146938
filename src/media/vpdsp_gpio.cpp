/*
 * Packs and unpacks the byte records of two DSP pin requests sent through device_ioctl.
 */
#include "media/vpdsp_gpio.h"

#include <cerrno>

#include "platform/device.h"
#include "platform/log.h"

int vpdsp_gpio_config(int ctl_fd) {
    uint8_t record[VPDSP_GPIO_CONFIG_RECORD_SIZE] = {};
    // Low byte first whatever the host's order: 0x03C0 goes out as 0xC0, 0x03.
    record[2] = static_cast<uint8_t>(VPDSP_GPIO_CONFIG_MASK & 0xFF);
    record[3] = static_cast<uint8_t>(VPDSP_GPIO_CONFIG_MASK >> 8);
    if (device_ioctl(ctl_fd, VPDSP_GPIO_CONFIG_REQUEST, record, sizeof record) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    return 0;
}

int vpdsp_gpio_get_state(int ctl_fd, int pin) {
    // Without this check the casts below would cut 65536 to selector 0.
    if (pin < 0 || pin > UINT16_MAX) {
        errno = EINVAL;
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    uint8_t record[VPDSP_GPIO_STATE_RECORD_SIZE] = {};
    record[0] = static_cast<uint8_t>(pin & 0xFF);
    record[1] = static_cast<uint8_t>(pin >> 8);
    if (device_ioctl(ctl_fd, VPDSP_GPIO_STATE_REQUEST, record, sizeof record) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    // Two octets give 0 to 65535, so no reading can look like -1.
    return record[2] | record[3] << 8;
}
