#include "channel/fxo_channel.h"
#include "daemon/startup.h"
#include "platform/config_number.h"

int configured_lines() {
    const int64_t lines = config_number("TELPORT", 0, 0, INT32_MAX, ATA_DEFAULT_LINES);
    // A value above 8 is logged with the other settings' faults (daemon/config_check.h).
    return lines <= ATA_MAX_LINES ? static_cast<int>(lines) : ATA_MAX_LINES;
}

int create_channels() {
    const int lines = configured_lines();
    for (int line = 0; line < lines; ++line) fxo_create(line);
    return 0;
}
