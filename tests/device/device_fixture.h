// Fresh device housekeeping for one test: a temporary root with its store, the loop on virtual
// time, an empty channel registry, no GPIO device, no schedule and nobody watching the LEDs.
#pragma once

#include <gtest/gtest.h>

#include "core/coordinator.h"
#include "device/auto_reboot.h"
#include "device/gpio.h"
#include "device/led.h"
#include "platform/device.h"
#include "support/temp_root.h"

class DeviceFixture : public ::testing::Test {
  protected:
    DeviceFixture() { reset(); }
    ~DeviceFixture() override { reset(); }

    TempRoot root;

  private:
    static void reset() {
        gpio_reset_for_tests();
        auto_reboot_reset_for_tests();
        led_set_light_watcher(nullptr, nullptr);
        coordinator_init();
        device_reset();
    }
};
