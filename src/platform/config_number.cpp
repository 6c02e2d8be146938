/*
 * Parses configuration text with strtoll; one parser rejects out-of-range numbers, the other keeps
 * them clamped, and config_number applies the first to a stored key.
 */
#include "platform/config_number.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>

#include "platform/config_store.h"
#include "platform/log.h"

std::optional<int64_t> parse_config_number(const char *text, int base, int64_t min, int64_t max,
                                           const char *what) {
    if (text == nullptr) return std::nullopt;
    // strtoll leaves errno alone on success, so an old ERANGE would reject a good number.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, base);
    // ERANGE is tested as well because a clamped result can equal a limit of INT64_MAX and pass.
    if (errno == ERANGE || value < min || value > max) {
        ATA_LOG(2, "FAILED: %s \"%.32s\" is out of range %" PRId64 "..%" PRId64,
                what != nullptr ? what : "value", text, min, max);
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

std::optional<int64_t> parse_config_number_saturated(const char *text, int base, const char *what) {
    if (text == nullptr) return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(text, nullptr, base);
    if (errno == ERANGE)
        ATA_LOG(2, "FAILED: %s \"%.32s\" is out of range, %lld kept",
                what != nullptr ? what : "value", text, value);
    return static_cast<int64_t>(value);
}

int64_t config_number(const char *key, int base, int64_t min, int64_t max, int64_t fallback) {
    // The fallback is returned as given, not checked against min and max.
    const std::optional<int64_t> value = parse_config_number(getsyscfg(key), base, min, max, key);
    return value.value_or(fallback);
}
