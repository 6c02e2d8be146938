#include "device/auto_reboot.h"

#include <cinttypes>
#include <cstring>
#include <optional>

#include "device/auto_reboot_state.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/log.h"

namespace {

constexpr int REPEATING = -1;
constexpr int64_t MS_PER_MINUTE = 60000;
constexpr int64_t HOURS_PER_DAY = 24;
constexpr int64_t MINUTES_PER_HOUR = 60;

// A number of REBOOT_TIME; one beyond 64 bits stays beyond every limit (logged).
std::optional<int64_t> reboot_time_number(const char *text) {
    return parse_config_number_saturated(text, 10, "REBOOT_TIME");
}

// "H:M": each number is checked before it is kept in 8 bits.
void read_daily_time(AutoReboot &schedule, const char *text, const char *colon) {
    const std::optional<int64_t> hour = reboot_time_number(text);
    const std::optional<int64_t> minute = reboot_time_number(colon + 1);
    const bool hour_ok = hour && *hour >= 0 && *hour < HOURS_PER_DAY;
    const bool minute_ok = minute && *minute >= 0 && *minute < MINUTES_PER_HOUR;
    schedule.rb_h = hour_ok ? static_cast<uint8_t>(*hour) : REBOOT_DEFAULT_HOUR;
    schedule.rb_m = minute_ok ? static_cast<uint8_t>(*minute) : REBOOT_DEFAULT_MINUTE;
}

// A plain number of minutes, at least one hour and at most the longest interval.
uint64_t interval_of(const char *text) {
    const int64_t minutes = reboot_time_number(text).value_or(0);
    if (minutes < static_cast<int64_t>(REBOOT_MIN_INTERVAL_MS / MS_PER_MINUTE))
        return REBOOT_MIN_INTERVAL_MS;
    if (minutes > static_cast<int64_t>(REBOOT_MAX_INTERVAL_MS / MS_PER_MINUTE)) {
        ATA_LOG(2,
                "FAILED: REBOOT_TIME %" PRId64 " minutes is over the longest interval, %" PRIu64
                " ms kept",
                minutes, REBOOT_MAX_INTERVAL_MS);
        return REBOOT_MAX_INTERVAL_MS;
    }
    return static_cast<uint64_t>(minutes * MS_PER_MINUTE);
}

}  // namespace

void ata_auto_reboot_init() {
    const char *enabled = getsyscfg("AUTO_REBOOT");
    if (enabled == nullptr || std::strcmp(enabled, "0") == 0) return;
    // Armed once; a second call starts the schedule afresh instead of adding timers.
    auto_reboot_drop_schedule();
    AutoReboot &schedule = auto_reboot_values();
    const char *text = getsyscfg("REBOOT_TIME");
    if (text != nullptr && text[0] != '\0') {
        const char *colon = std::strchr(text, ':');
        if (colon != nullptr) {
            read_daily_time(schedule, text, colon);
        } else {
            schedule.reboot_mode = REBOOT_INTERVAL;
            schedule.interval_ms = interval_of(text);
        }
    }
    const uint64_t first_check =
        schedule.reboot_mode == REBOOT_DAILY ? REBOOT_FIRST_DAILY_CHECK_MS : schedule.interval_ms;
    schedule.timer = create_timer(first_check, nullptr, ata_rebooting);
    schedule.r_timer = create_timer(REBOOT_RETRY_MS, nullptr, reboot_ata);
    start_timer(schedule.timer, REPEATING);
}
