/*
 * Writes status values to the configuration store and keeps those that failed in one process-wide
 * map. The map is drained after the next successful write or by a one-shot timer, whose wait
 * doubles while the store keeps failing.
 */
#include "platform/status_keys.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

struct HeldStatus {
    std::map<std::string, std::string> values;  // by key, the latest value not yet written
    TimerHandle retry;
    uint64_t retry_ms = STATUS_RETRY_FIRST_MS;
};

HeldStatus &held() {
    static HeldStatus status;
    return status;
}

void retry_held(void *);

void arm_retry() {
    HeldStatus &h = held();
    // A retry already running is left alone; restarting it at each failed write would keep pushing
    // it back.
    if (h.retry == nullptr || !timer_is_running(h.retry)) {
        // A handle from a replaced loop is refused here, and a new timer takes its place.
        if (h.retry == nullptr || set_timer_interval(h.retry, h.retry_ms) != 0)
            h.retry = create_timer(h.retry_ms, nullptr, retry_held);
        start_timer(h.retry, 1);
    }
}

// Writes the held values, oldest key first, until one fails; true when none is left.
bool write_held() {
    HeldStatus &h = held();
    while (!h.values.empty()) {
        const auto first = h.values.begin();
        if (setsyscfg(first->first.c_str(), first->second.c_str()) != 0) return false;
        h.values.erase(first);
    }
    h.retry_ms = STATUS_RETRY_FIRST_MS;
    stop_timer(h.retry);
    return true;
}

void retry_held(void *) {
    HeldStatus &h = held();
    if (write_held()) return;
    h.retry_ms = std::min(h.retry_ms * 2, STATUS_RETRY_LONGEST_MS);
    arm_retry();
}

}  // namespace

int set_status_key(const char *key, const char *value) {
    const int result = setsyscfg(key, value);
    if (key == nullptr || value == nullptr) return result;
    HeldStatus &h = held();
    if (result == 0) {
        // The store now has the newer value; a held older one would overwrite it at the next
        // drain.
        h.values.erase(key);
        if (!h.values.empty()) write_held();  // the store takes writes again
        return 0;
    }
    h.values[key] = value;
    arm_retry();
    return result;
}

const char *status_key_value(const char *key) {
    if (key == nullptr) return nullptr;
    const auto found = held().values.find(key);
    // The pointer lies inside the held string, so it ends when that entry is replaced or erased.
    if (found != held().values.end()) return found->second.c_str();
    return getsyscfg(key);
}

size_t status_keys_pending() {
    return held().values.size();
}

void status_keys_reset() {
    HeldStatus &h = held();
    destroy_timer(h.retry);
    h = HeldStatus{};
}
