#include "daemon/status_publish.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "daemon/call_history.h"
#include "daemon/call_watch.h"
#include "daemon/ram_file.h"
#include "daemon/status_clock.h"
#include "daemon/status_file.h"
#include "daemon/status_snapshot.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

struct Publisher {
    bool running = false;
    bool written = false;  // `last` holds what the file shows (or failed to show)
    DaemonSnapshot last{};
    uint64_t last_write_ms = 0;
    TimerHandle delay_timer;  // one-shot: the rest of the second after the last write
    bool failure_logged = false;
    int writes = 0;
    // The file's path under the root, made once at the start.
    std::string path;
    StatusTextCache text;
};

Publisher publisher;

void write_snapshot(const DaemonSnapshot &snapshot) {
    char text[STATUS_FILE_MAX];
    const size_t length =
        publisher.text.format(snapshot, static_cast<int>(getpid()), text, sizeof text);
    // A failure is tried again at the next change, not before: a missing "/tmp" must not
    // make the daemon retry every second for ever.
    if (replace_ram_file(publisher.path, text, length)) {
        publisher.failure_logged = false;
        ++publisher.writes;
    } else if (!publisher.failure_logged) {
        publisher.failure_logged = true;
        ATA_LOG(2, "FAILED: status file %s: %s", publisher.path.c_str(), std::strerror(errno));
    }
    publisher.last = snapshot;
    publisher.written = true;
    publisher.last_write_ms = loop_now_ms();
}

void publish_if_changed() {
    if (!publisher.running) return;
    const DaemonSnapshot snapshot = take_snapshot();
    if (publisher.written && snapshot == publisher.last) return;
    if (timer_is_running(publisher.delay_timer)) return;  // the write waits for its second
    const uint64_t now = loop_now_ms();
    const uint64_t since = now - publisher.last_write_ms;
    if (publisher.written && since < STATUS_FILE_MIN_INTERVAL_MS) {
        set_timer_interval(publisher.delay_timer, STATUS_FILE_MIN_INTERVAL_MS - since);
        start_timer(publisher.delay_timer, 1);
        return;
    }
    write_snapshot(snapshot);
}

void turn_ended(void *) {
    publish_if_changed();
}

void delay_over(void *) {
    publish_if_changed();
}

}  // namespace

void status_publish_start() {
    if (publisher.running) return;
    publisher = Publisher{};
    publisher.running = true;
    publisher.path = root_path(STATUS_FILE_PATH);
    // The first file is written by the loop's first turn: its arrival says that the daemon
    // is in its event loop (with its signal handling in place).
    publisher.delay_timer = create_timer(0, nullptr, delay_over);
    start_timer(publisher.delay_timer, 1);
    loop_set_turn_hook(turn_ended, nullptr);
}

void status_publish_stop() {
    if (!publisher.running) return;
    loop_set_turn_hook(nullptr, nullptr);
    destroy_timer(publisher.delay_timer);
    publisher.running = false;
    unlink(publisher.path.c_str());
}

int status_publish_writes() {
    return publisher.writes;
}

bool status_publish_waiting() {
    return publisher.running && timer_is_running(publisher.delay_timer);
}

void status_publish_reset_for_tests() {
    if (publisher.running) {
        loop_set_turn_hook(nullptr, nullptr);
        destroy_timer(publisher.delay_timer);
    }
    publisher = Publisher{};
    call_watch_stop();
    call_history_reset_for_tests();
    sms_counts_reset_for_tests();
    status_clock_reset_for_tests();
}
