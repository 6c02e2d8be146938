// Stand-in processes for the tests of killall and of the agent's end.
#pragma once

#include <sys/types.h>

#include <string>

// Waits (real time, at most 5 s) until process `pid` runs with `argv0` as its first argument.
bool wait_for_command_line(pid_t pid, const char *argv0);

// A sleeping process started with `argv0` as its first argument, once that program runs (a
// test failure when it never does); killed and reaped at the end unless it was reaped before.
class Sleeper {
  public:
    explicit Sleeper(const std::string &argv0);
    ~Sleeper();
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;

    pid_t pid() const { return pid_; }
    // The signal that ended it, or 0 when it did not end by a signal.
    int wait_for_end();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};
