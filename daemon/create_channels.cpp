/*
 * Turns the configured line count into channels, numbered from 0.
 */
#include "channel/fxo_channel.h"
#include "daemon/startup.h"
#include "platform/config_number.h"
#include "platform/log.h"

int configured_lines() {
    // The upper bound is far above the limit so that a value such as 12 reaches the check below,
    // which logs it and returns 8.
    const int64_t lines = config_number("TELPORT", 0, 0, INT32_MAX, ATA_DEFAULT_LINES);
    if (lines <= ATA_MAX_LINES) return static_cast<int>(lines);
    ATA_LOG(2, "FAILED: TELPORT %lld is above %d: lines 0 to %d are created",
            static_cast<long long>(lines), ATA_MAX_LINES, ATA_MAX_LINES - 1);
    return ATA_MAX_LINES;
}

int create_channels() {
    const int lines = configured_lines();
    for (int line = 0; line < lines; ++line) fxo_create(line);
    return 0;
}
