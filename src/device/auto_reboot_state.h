// The scheduled restart's process-wide values, shared by its two source files.
#pragma once

#include "device/auto_reboot.h"

AutoReboot &auto_reboot_values();
// Destroys the schedule's timers and restores its first values.
void auto_reboot_drop_schedule();
