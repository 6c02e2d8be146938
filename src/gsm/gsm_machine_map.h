// The GSM module's state machine as a map of its states and handlers (core/machine_map.h),
// for drawing it.  Kept beside the tables (gsm_machine.cpp, gsm_call_states.cpp).
#pragma once

#include "core/machine_map.h"
#include "gsm/gsm_module.h"

extern const MachineMap<GsmModule> gsm_machine_map;
