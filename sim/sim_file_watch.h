// Changes of files in folders under the root, reported on the event loop (inotify): the
// store's files, the stand-in programs' log, the daemon's sockets appearing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SimFileWatch {
  public:
    // `name` is the file's name inside the watched folder; `mask` the inotify event bits.
    using Handler = std::function<void(const std::string &name, uint32_t mask)>;

    SimFileWatch();
    ~SimFileWatch();
    SimFileWatch(const SimFileWatch &) = delete;
    SimFileWatch &operator=(const SimFileWatch &) = delete;

    bool ok() const { return fd_ >= 0; }
    // Watches the folder `dir` for the inotify events in `mask`.  False when it cannot.
    bool watch(const std::string &dir, uint32_t mask, Handler handler);

  private:
    struct Watch {
        int descriptor;
        Handler handler;
    };
    static void on_ready(void *context, int events, int fd);
    void take_events();

    int fd_ = -1;
    std::vector<Watch> watches_;
};
