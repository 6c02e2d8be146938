#include "time_text.h"

#include <ctime>
#include <limits>

std::string time_text(int64_t epoch_s) {
    if (epoch_s <= 0) return "-";
    // time_t may have 32 bits (the board): a later time cannot be shown.
    if (epoch_s > static_cast<int64_t>(std::numeric_limits<std::time_t>::max())) return "-";
    const std::time_t time = static_cast<std::time_t>(epoch_s);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) return "-";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) return "-";
    return text;
}

std::string length_text(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t minute = 60, hour = 3600, day = 86400;
    auto two = [](int64_t big, const char *big_unit, int64_t small, const char *small_unit) {
        std::string text = std::to_string(big) + " " + big_unit;
        if (small > 0) text += " " + std::to_string(small) + " " + small_unit;
        return text;
    };
    if (seconds < minute) return std::to_string(seconds) + " s";
    if (seconds < hour) return two(seconds / minute, "min", seconds % minute, "s");
    if (seconds < day) return two(seconds / hour, "h", seconds % hour / minute, "min");
    return two(seconds / day, "d", seconds % day / hour, "h");
}
