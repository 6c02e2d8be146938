/*
 * Formats each message once into a fixed buffer, then offers it to an optional sink and, if its
 * level is within the threshold, writes it to stderr or syslog. One settings object is shared by
 * the setters and the logging path and is read at each message, so a change applies from the next
 * one.
 */
#include "platform/log.h"

#include <syslog.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Longest message kept; longer ones are cut.
constexpr size_t LOG_MESSAGE_MAX = 1024;

struct LogSettings {
    int threshold = 4;
    LogTarget target = LOG_TO_STDERR;
    LogSink sink;
};

// Built on first use, so logging from another file's static initializer finds the defaults in
// place.
LogSettings &settings() {
    static LogSettings instance;
    return instance;
}

void write_to_target(int level, const char *function, const char *file, int line,
                     const char *message) {
    if (settings().target == LOG_TO_SYSLOG) {
        const int priority = level <= 1   ? LOG_ERR
                             : level == 2 ? LOG_WARNING
                             : level == 3 ? LOG_NOTICE
                                          : LOG_DEBUG;
        syslog(priority, "%s(%s:%d): %s", function, source_base_name(file), line, message);
        return;
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    localtime_r(&now.tv_sec, &parts);
    // Some of the daemon's messages end with their own line feed: one ends the line.
    const size_t length = std::strlen(message);
    const char *end = length > 0 && message[length - 1] == '\n' ? "" : "\n";
    // Nanoseconds are cut to whole milliseconds: 45678901 prints as .045.
    std::fprintf(stderr, "%02d:%02d:%02d.%03ld [%d] %s(%s:%d): %s%s", parts.tm_hour, parts.tm_min,
                 parts.tm_sec, static_cast<long>(now.tv_nsec / 1000000), level, function,
                 source_base_name(file), line, message, end);
}

}  // namespace

void debug_log(int level, const char *function, const char *file, int line, const char *format,
               ...) {
    const int saved_errno = errno;
    LogSettings &s = settings();
    // The sink receives every level: with threshold 4, a level 5 message is still formatted for it
    // but not written to the target.
    if (level > s.threshold && !s.sink) return;
    char message[LOG_MESSAGE_MAX];
    va_list args;
    va_start(args, format);
    errno = saved_errno;  // "%m" reads the caller's errno
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (s.sink) s.sink(level, message);
    if (level <= s.threshold) write_to_target(level, function, file, line, message);
    // The sink and the output calls may change errno; restoring it lets a caller log a failure and
    // still test errno afterwards.
    errno = saved_errno;
}

const char *source_base_name(const char *path) {
    // The result points into `path` and lives only as long: "platform/log.cpp" gives "log.cpp",
    // and a path without a slash comes back whole.
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void log_set_threshold(int level) {
    settings().threshold = level;
}

int log_threshold() {
    return settings().threshold;
}

void log_set_target(LogTarget target, const char *ident) {
    if (settings().target == LOG_TO_SYSLOG) closelog();
    settings().target = target;
    // openlog may keep the pointer rather than copy the text, so `ident` must stay valid while
    // syslog is the target.
    if (target == LOG_TO_SYSLOG) openlog(ident, LOG_PID, LOG_DAEMON);
}

// An empty sink switches the hook off.
void log_set_sink(LogSink sink) {
    settings().sink = std::move(sink);
}
