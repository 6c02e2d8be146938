#include "voip/line_splitter.h"

#include "platform/log.h"
#include "platform/log_burst.h"
#include "voip/voip_state.h"

void split_lines(const char *bytes, size_t length, LineHandler handler, void *context) {
    char line[LINE_BUFFER_SIZE];
    size_t used = 0;
    bool dropping = false;  // inside a line that was too long
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            line[used] = '\0';
            if (!dropping) handler(context, line);
            used = 0;
            dropping = false;
            continue;
        }
        if (dropping) continue;
        line[used++] = c;
        if (used == LINE_TEXT_LIMIT) {
            if (log_burst_first(voip_state().long_line_burst, line, used, 2, "over-long line"))
                ATA_LOG(2, "FAILED: line of %zu characters or more dropped", LINE_TEXT_LIMIT);
            used = 0;
            dropping = true;
        }
    }
    if (used > 0 && !dropping) {
        line[used] = '\0';
        handler(context, line);
    }
}
