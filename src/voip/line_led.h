// The LED of a channel as the LED object it is: the channel's `led` is the state machine that
// begins the LedIndicator.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/line_channel.h"
#include "device/led.h"

static_assert(std::is_standard_layout_v<LedIndicator> && offsetof(LedIndicator, sm) == 0,
              "an LED's state machine is its first member");

inline LedIndicator *led_of(LineChannel *channel) {
    return reinterpret_cast<LedIndicator *>(channel->led);
}

// The line lost its registration or its network: the LED blinks fast, in step with the others.
void led_show_logged_out(LedIndicator *led);
