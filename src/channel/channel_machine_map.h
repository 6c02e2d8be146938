// The channel's call state machine as a map of its states and handlers (core/machine_map.h),
// for drawing it.  Kept beside the tables (idle_state.cpp, calling_state.cpp, ...).
#pragma once

#include "channel/fxo_record.h"
#include "core/machine_map.h"

extern const MachineMap<FxoChannel> channel_machine_map;
