// The daemon under the simulator: `ata` started as a separate process (platform/spawn.h) with
// its output going to a log file, watched on the event loop until it ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/event_loop.h"

class SimDaemon {
  public:
    // `signalled`: `status` is the number of the signal that ended it, else its exit status.
    using ExitHandler = std::function<void(int status, bool signalled)>;

    SimDaemon() = default;
    ~SimDaemon();
    SimDaemon(const SimDaemon &) = delete;
    SimDaemon &operator=(const SimDaemon &) = delete;

    // Starts `program` with `arguments` (argv[0] not included), its standard output and error
    // appended to `log_path`.  False with `error` set.
    bool start(const std::string &program, const std::vector<std::string> &arguments,
               const std::string &log_path, std::string &error);
    void on_exit(ExitHandler handler) { on_exit_ = std::move(handler); }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !ended_; }
    bool ended() const { return ended_; }
    int status() const { return status_; }
    bool signalled() const { return signalled_; }
    // Asked to end (SIGTERM) by the simulator: an end after this is expected.
    bool asked_to_end() const { return asked_to_end_; }

    void terminate();
    void kill_now();

  private:
    static void on_pidfd(void *context, int events, int fd);
    static void on_check(void *context);
    void reap();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    TimerHandle check_timer_;
    bool ended_ = false;
    bool asked_to_end_ = false;
    int status_ = 0;
    bool signalled_ = false;
    ExitHandler on_exit_;
};

// The `ata` to run: `chosen` when not empty, else ATA_SIM_ATA, else one found from this
// program's own folder: ../sbin/ata (an installed tree), ../daemon/ata (the build folder), an
// `ata` beside it.  Empty when none is found.
std::string find_daemon_program(const std::string &chosen);
