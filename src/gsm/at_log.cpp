#include "gsm/at_log.h"

#include <cstdint>

#include "gsm/gsm_globals.h"
#include "platform/log.h"
#include "platform/log_text.h"

char *at_escape(const char *text, char *out, size_t out_size) {
    return log_escape(text, SIZE_MAX, out, out_size);
}

void at_debug_log(const char *text) {
    if (gsm_globals().gsm_debug == 0 || text == nullptr) return;
    char escaped[at_escaped_size(TTY_LINE_MAX + 2)];
    ATA_LOG(4, "%s", at_escape(text, escaped, sizeof escaped));
}
