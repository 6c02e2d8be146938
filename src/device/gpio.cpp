#include "device/gpio.h"

#include <fcntl.h>

#include "platform/device.h"
#include "platform/log.h"

int gpio_fd = -1;

namespace {

// The pin as a 32-bit little-endian number, the level in the next byte, three zero bytes.
void gpio_write_record(int pin, int level, uint8_t (&record)[GPIO_WRITE_RECORD_SIZE]) {
    const auto number = static_cast<uint32_t>(pin);
    // Pin 300 (0x12C) becomes 2C 01 00 00, whatever the host's byte order.
    for (size_t i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(number >> (8 * i));
    // Only the low eight bits of `level` are kept.
    record[4] = static_cast<uint8_t>(level);
    record[5] = 0;
    record[6] = 0;
    record[7] = 0;
}

}  // namespace

int gpio_init() {
    gpio_fd = device_open(GPIO_DEVICE_PATH, O_RDWR);
    if (gpio_fd < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    return gpio_fd;
}

int write_gpio(int pin, int level) {
    ATA_LOG(4, "id=%d state=%d", pin, level);
    uint8_t record[GPIO_WRITE_RECORD_SIZE];
    gpio_write_record(pin, level, record);
    if (device_ioctl(gpio_fd, GPIO_WRITE_REQUEST, record, sizeof record) < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    return 0;
}
