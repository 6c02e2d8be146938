// The schedule checks, the retry and the restart itself.

#include <ctime>
#include <string>

#include "core/coordinator.h"
#include "device/auto_reboot.h"
#include "device/auto_reboot_state.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/status_keys.h"

namespace {

constexpr int REPEATING = -1;
// A clock still at its start value has never been set.
constexpr int CLOCK_SET_AFTER_YEAR = 1970;
constexpr int TM_YEAR_BASE = 1900;

struct RebootHooks {
    LocalTimeSource local_time = nullptr;
    ProgramStarter starter = nullptr;
};

AutoReboot schedule;
RebootHooks hooks;

bool system_local_time(std::tm *out) {
    const std::time_t now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1) && localtime_r(&now, out) != nullptr;
}

// Daily mode: the clock has been set and shows the configured hour and minute.
bool daily_moment_now() {
    std::tm now{};
    const LocalTimeSource source =
        hooks.local_time != nullptr ? hooks.local_time : system_local_time;
    if (!source(&now)) return false;
    return now.tm_year + TM_YEAR_BASE > CLOCK_SET_AFTER_YEAR && now.tm_hour == schedule.rb_h &&
           now.tm_min == schedule.rb_m;
}

// The restart is due: now when every line is free, else at the 10-second retry.  The retry
// runs in both cases, so a reboot program that could not run is tried again.  True when the
// restart was started now.
bool reboot_when_idle() {
    const bool idle = all_lines_idle() != 0;
    if (idle) ata_reboot();
    start_timer(schedule.r_timer, REPEATING);
    return idle;
}

}  // namespace

AutoReboot &auto_reboot_values() {
    return schedule;
}

void auto_reboot_drop_schedule() {
    if (schedule.timer != nullptr) destroy_timer(schedule.timer);
    if (schedule.r_timer != nullptr) destroy_timer(schedule.r_timer);
    schedule = AutoReboot{};
}

const AutoReboot &auto_reboot_state() {
    return schedule;
}

void ata_rebooting(void *) {
    stop_timer(schedule.timer);
    const bool due = schedule.reboot_mode == REBOOT_INTERVAL || daily_moment_now();
    // Once the restart has started, the schedule has done its work: the retry carries on.
    if (due && reboot_when_idle()) return;
    set_timer_interval(schedule.timer, REBOOT_CHECK_MS);
    start_timer(schedule.timer, REPEATING);
}

void reboot_ata(void *) {
    stop_timer(schedule.r_timer);
    reboot_when_idle();
}

void ata_reboot() {
    ATA_LOG(4, "It is time to reboot!");
    static const char *const argv[] = {"reboot", nullptr};
    const std::string path = root_path("/sbin/reboot");
    const ProgramStarter starter = hooks.starter != nullptr ? hooks.starter : spawn_program;
    starter(path.c_str(), argv);
}

void set_watchdog_state(const char *text) {
    if (text == nullptr) return;
    set_status_key("WD_TIMER", text);
}

void auto_reboot_set_local_time(LocalTimeSource source) {
    hooks.local_time = source;
}

void auto_reboot_set_starter(ProgramStarter starter) {
    hooks.starter = starter;
}

void auto_reboot_reset_for_tests() {
    auto_reboot_drop_schedule();
    hooks = RebootHooks{};
}
