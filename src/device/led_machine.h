// The LED's state machine as a map of its states and handlers (core/machine_map.h), for
// drawing it.  Kept beside the tables in led_states.cpp.
#pragma once

#include "core/machine_map.h"
#include "device/led.h"

extern const MachineMap<LedIndicator> led_machine_map;
