// The store side of the timeline: every change of the configuration store, by whichever
// process made it, as one event ("STATUS_LINE0=LOGIN"), seen when the store's files change.
// Reading the store writes nothing, so watching it changes nothing either.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/event_loop.h"
#include "sim_file_watch.h"
#include "sim_timeline.h"

class SimStoreWatch {
  public:
    SimStoreWatch(SimFileWatch &files, Timeline &timeline);
    ~SimStoreWatch();
    SimStoreWatch(const SimStoreWatch &) = delete;
    SimStoreWatch &operator=(const SimStoreWatch &) = delete;

    // Takes the store as it is now (no events) and watches it from now on.
    bool start();
    // Rereads the store and adds an event for each change since the last reading.
    void refresh();

    // A write of the simulator's own (a script step), shown as coming from the board.
    bool set(const std::string &key, const std::string &value);
    // The value as last read; null when absent.
    const std::string *value(const std::string &key) const;

  private:
    static void on_settled(void *context);
    void changed(const std::string &key, const std::string *value);

    SimFileWatch &files_;
    Timeline &timeline_;
    TimerHandle settle_timer_;
    std::map<std::string, std::string> values_;
    std::set<std::pair<std::string, std::string>> own_writes_;
};
