/*
 * Keeps ended calls in a fixed ring and mirrors them to a file. Adding a call stores it first,
 * then rebuilds the whole text from oldest to newest and replaces the file with it. All functions
 * share one static ring without a lock, so calls must not overlap.
 */
#include "daemon/call_history.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "daemon/ram_file.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

// The newest call sits at (first + size - 1) % CALL_HISTORY_MAX; first moves only once the ring is
// full.
struct History {
    CallRecord calls[CALL_HISTORY_MAX];
    int first = 0;  // the oldest call's slot
    int size = 0;
    bool failure_logged = false;
};

History history;

// A number as one field: a tab or a control character would break the line.
void add_number(std::string &text, const char *number) {
    for (const char *c = number; *c != '\0'; ++c) {
        const unsigned char octet = static_cast<unsigned char>(*c);
        text += octet < 0x20 || octet == 0x7F ? '?' : *c;
    }
}

void add_call(std::string &text, const CallRecord &call) {
    // Fits the longest case: three 20-character times, an 11-character line, both names and six
    // tabs make 100 characters. Numbers and reason are appended separately.
    char head[160];
    std::snprintf(head, sizeof head, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%d\t%s\t%s\t",
                  call.start, call.answer, call.end, static_cast<int>(call.line),
                  call_direction_name(call.direction), call_outcome_name(call.outcome));
    text += head;
    add_number(text, call.gsm_number);
    text += '\t';
    add_number(text, call.voip_number);
    text += '\t';
    text += call.reason != nullptr ? call.reason : "";
    text += '\n';
}

void write_file() {
    const std::string path = root_path(CALL_HISTORY_PATH);
    const std::string text = call_history_text();
    if (replace_ram_file(path, text.data(), text.size())) {
        history.failure_logged = false;
    } else if (!history.failure_logged) {
        // A lasting failure is logged once; the next successful write arms the message again.
        history.failure_logged = true;
        ATA_LOG(2, "FAILED: call history %s: %s", path.c_str(), std::strerror(errno));
    }
}

}  // namespace

void call_history_add(const CallRecord &call) {
    if (history.size < CALL_HISTORY_MAX) {
        history.calls[(history.first + history.size) % CALL_HISTORY_MAX] = call;
        ++history.size;
    } else {
        // When full, the oldest slot takes the new call: with first at 99, slot 99 is overwritten
        // and first wraps to 0.
        history.calls[history.first] = call;
        history.first = (history.first + 1) % CALL_HISTORY_MAX;
    }
    write_file();
}

int call_history_size() {
    return history.size;
}

const CallRecord &call_history_at(int index) {
    // The index must lie in 0 to size - 1; it is not checked here.
    return history.calls[(history.first + index) % CALL_HISTORY_MAX];
}

std::string call_history_text() {
    std::string text = CALL_HISTORY_HEADER;
    for (int index = 0; index < history.size; ++index) add_call(text, call_history_at(index));
    return text;
}

void call_history_stop() {
    unlink(root_path(CALL_HISTORY_PATH).c_str());
    history = History{};
}

void call_history_reset_for_tests() {
    history = History{};
}
