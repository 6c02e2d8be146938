/*
 * Stores each log line handed to the sink, for a test to count or search afterwards.
 */
#include "log_capture.h"

#include <cstdlib>

#include "platform/log.h"

LogCapture::LogCapture() {
    log_set_sink([this](int level, const std::string &message) {
        lines_.push_back({level, message});
    });
}

// The sink holds `this`, so it is removed before lines_ goes; a sink set earlier is not restored.
LogCapture::~LogCapture() {
    log_set_sink(nullptr);
}

int LogCapture::count(int level, const std::string &message) const {
    int n = 0;
    for (const LoggedLine &line : lines_)
        if (line.level == level && line.message == message) ++n;
    return n;
}

bool LogCapture::contains(int level, const std::string &fragment) const {
    for (const LoggedLine &line : lines_)
        if (line.level == level && line.message.find(fragment) != std::string::npos) return true;
    return false;
}

// Text that is no number gives 0.
int test_log_threshold() {
    const char *level = std::getenv("ATA_TEST_LOG");
    return level != nullptr ? std::atoi(level) : 1;
}
