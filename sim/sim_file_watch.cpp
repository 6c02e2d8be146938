/*
 * Reads one non-blocking inotify descriptor from the event loop and passes each change to the
 * handlers registered for its watch descriptor. If the descriptor cannot be made or registered,
 * fd_ is -1 and watch() returns false.
 */
#include "sim_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "platform/event_loop.h"

SimFileWatch::SimFileWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && register_sock(fd_, 1, this, on_ready) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

SimFileWatch::~SimFileWatch() {
    if (fd_ < 0) return;
    unregister_sock(fd_);
    close(fd_);
}

bool SimFileWatch::watch(const std::string &dir, uint32_t mask, Handler handler) {
    if (fd_ < 0) return false;
    const int descriptor = inotify_add_watch(fd_, dir.c_str(), mask);
    if (descriptor < 0) return false;
    // inotify gives the same descriptor when a folder is watched again, so two entries may share
    // one and both handlers are then called.
    watches_.push_back({descriptor, std::move(handler)});
    return true;
}

void SimFileWatch::on_ready(void *context, int, int) {
    static_cast<SimFileWatch *>(context)->take_events();
}

void SimFileWatch::take_events() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) return;
        size_t at = 0;
        while (at + sizeof(inotify_event) <= static_cast<size_t>(got)) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const size_t name_at = at + sizeof event;
            if (name_at + event.len > static_cast<size_t>(got)) return;
            // The name is padded with zeros up to len, so its real end is searched for; an event
            // about the folder itself has len 0 and gives an empty name.
            const std::string name(buffer + name_at, strnlen(buffer + name_at, event.len));
            at = name_at + event.len;
            // A handler may add watches: the list is walked by index.
            for (size_t i = 0; i < watches_.size(); ++i) {
                if (watches_[i].descriptor != event.wd) continue;
                // The copy keeps the handler alive during its call, since a watch() made inside it
                // may move the vector's elements.
                const Handler handler = watches_[i].handler;
                handler(name, event.mask);
            }
        }
    }
}
