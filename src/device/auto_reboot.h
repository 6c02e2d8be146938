// The scheduled restart of the gateway and the published watchdog value.
//
// AUTO_REBOOT (absent or "0": off) enables the restart; REBOOT_TIME gives either the daily
// moment "H:M" (04:00 when absent or empty) or a plain number of minutes.  A restart never
// cuts a call: while a line is in use it is retried every 10 s until all lines are free.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "platform/event_loop.h"

constexpr uint64_t REBOOT_FIRST_DAILY_CHECK_MS = 70000;
constexpr uint64_t REBOOT_CHECK_MS = 25000;
constexpr uint64_t REBOOT_RETRY_MS = 10000;
constexpr uint64_t REBOOT_MIN_INTERVAL_MS = 3600000;
// The longest interval kept (49.7 days): what a 32-bit millisecond timer holds.
constexpr uint64_t REBOOT_MAX_INTERVAL_MS = UINT32_MAX;
constexpr uint8_t REBOOT_DEFAULT_HOUR = 4;
constexpr uint8_t REBOOT_DEFAULT_MINUTE = 0;

enum RebootMode : uint8_t { REBOOT_DAILY = 0, REBOOT_INTERVAL = 1 };

// The process-wide values of the schedule.
struct AutoReboot {
    uint8_t reboot_mode = REBOOT_DAILY;
    uint8_t rb_h = REBOOT_DEFAULT_HOUR;
    uint8_t rb_m = REBOOT_DEFAULT_MINUTE;
    uint64_t interval_ms = 0;       // interval mode: the first check
    TimerHandle timer = nullptr;    // the schedule check
    TimerHandle r_timer = nullptr;  // the retry while lines are in use
};

// Reads the settings and arms the schedule; called once at start-up.
void ata_auto_reboot_init();
// Callback of `timer`: the schedule check.
void ata_rebooting(void *context);
// Callback of `r_timer`: the retry while lines are in use.
void reboot_ata(void *context);
// Restarts the device now: "/sbin/reboot" is started without waiting for it.
void ata_reboot();
// Stores `text` under WD_TIMER.
void set_watchdog_state(const char *text);

// The schedule as it stands.
const AutoReboot &auto_reboot_state();

// The local time of the daily check: true and `*out` filled, or false when the time cannot be
// had (no restart then).  Null restores the system clock.
using LocalTimeSource = bool (*)(std::tm *out);
void auto_reboot_set_local_time(LocalTimeSource source);
// What starts the reboot program (spawn_program unless replaced; null restores it).
using ProgramStarter = pid_t (*)(const char *path, const char *const argv[]);
void auto_reboot_set_starter(ProgramStarter starter);

// Drops the timers and restores every value, the clock and the starter: fresh state for a test.
void auto_reboot_reset_for_tests();
