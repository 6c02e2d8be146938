#include "sim_store_watch.h"

#include <sys/inotify.h>

#include <filesystem>
#include <vector>

#include "platform/config_store.h"
#include "platform/paths.h"

namespace {

constexpr const char *STORE_FOLDER = "/etc/syscfg";
// A commit writes the store's log and then its shared index (which gives no file event):
// the store is read this long after the last write seen.
constexpr uint64_t SETTLE_MS = 20;

std::map<std::string, std::string> read_store() {
    std::map<std::string, std::string> values;
    for (auto &[key, value] : syscfg_list("")) values.emplace(std::move(key), std::move(value));
    return values;
}

}  // namespace

SimStoreWatch::SimStoreWatch(SimFileWatch &files, Timeline &timeline)
    : files_(files),
      timeline_(timeline),
      settle_timer_(create_timer(SETTLE_MS, this, on_settled)) {}

SimStoreWatch::~SimStoreWatch() {
    destroy_timer(settle_timer_);
}

void SimStoreWatch::on_settled(void *context) {
    static_cast<SimStoreWatch *>(context)->refresh();
}

bool SimStoreWatch::start() {
    std::error_code ignored;
    std::filesystem::create_directories(root_path(STORE_FOLDER), ignored);
    values_ = read_store();
    // Every commit of another process writes the store's log or the database itself.
    return files_.watch(root_path(STORE_FOLDER), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO,
                        [this](const std::string &name, uint32_t) {
                            if (name.rfind("syscfg.db", 0) == 0) start_timer(settle_timer_, 1);
                        });
}

void SimStoreWatch::refresh() {
    const std::map<std::string, std::string> now = read_store();
    std::vector<std::string> removed;
    for (const auto &[key, value] : values_)
        if (now.find(key) == now.end()) removed.push_back(key);
    for (const std::string &key : removed) {
        values_.erase(key);
        changed(key, nullptr);
    }
    // Each value is in place before its event, for whoever looks at the store on the event.
    for (const auto &[key, value] : now) {
        const auto before = values_.find(key);
        if (before != values_.end() && before->second == value) continue;
        values_[key] = value;
        changed(key, &value);
    }
}

bool SimStoreWatch::set(const std::string &key, const std::string &value) {
    own_writes_.insert({key, value});
    if (setsyscfg(key.c_str(), value.c_str()) == 0) return true;
    own_writes_.erase({key, value});
    timeline_.note(SimSide::STORE, "cannot write " + key, SimMark::FAIL);
    return false;
}

const std::string *SimStoreWatch::value(const std::string &key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

void SimStoreWatch::changed(const std::string &key, const std::string *value) {
    if (value == nullptr) {
        timeline_.add(SimSide::STORE, SimFlow::FROM_DAEMON, -1, key + " removed");
        return;
    }
    const bool own = own_writes_.erase({key, *value}) > 0;
    timeline_.add(SimSide::STORE, own ? SimFlow::TO_DAEMON : SimFlow::FROM_DAEMON, -1,
                  key + "=" + *value);
}
