// Logging service of the platform.
//
// Levels: 1 failed system calls ("SYS ERROR: %m"), 2 "FAILED" and over-long input,
// 3 "CHECK POINT" at decision points, 4 traces and most errors.  A line is written
// when its level is at or below the configured threshold (default 4: everything).
// "%m" in a format expands to the text of errno as it was when the call was made.
#pragma once

#include <functional>
#include <string>

// GCC checks "%m" only under its own archetype; clang's printf archetype knows it.
#if defined(__clang__)
#define ATA_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ATA_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#endif

enum LogTarget { LOG_TO_STDERR = 0, LOG_TO_SYSLOG = 1 };

void debug_log(int level, const char *function, const char *file, int line, const char *format, ...)
    ATA_PRINTF_FORMAT(5, 6);

#define ATA_LOG(level, ...) debug_log((level), __func__, __FILE__, __LINE__, __VA_ARGS__)

// The name of a source file as the log shows it: `path` (such as __FILE__) after its last "/".
const char *source_base_name(const char *path);

// Lines of a level above the threshold are dropped.
void log_set_threshold(int level);
int log_threshold();
void log_set_target(LogTarget target, const char *ident);

// Tests watch the log: while a sink is set, every line, whatever its level, goes to it (level
// and the formatted message alone); lines that pass the threshold still go to the target.
using LogSink = std::function<void(int level, const std::string &message)>;
void log_set_sink(LogSink sink);
