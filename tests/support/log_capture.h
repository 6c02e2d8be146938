// Collects the log lines written while it lives (level and message).
#pragma once

#include <string>
#include <vector>

struct LoggedLine {
    int level;
    std::string message;
};

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<LoggedLine> &lines() const { return lines_; }
    // Number of lines of `level` whose message equals `message`.
    int count(int level, const std::string &message) const;
    // True when some line of `level` contains `fragment`.
    bool contains(int level, const std::string &fragment) const;
    void clear() { lines_.clear(); }

  private:
    std::vector<LoggedLine> lines_;
};

// The threshold of the log on standard error in test programs: ATA_TEST_LOG, else 1.
int test_log_threshold();
