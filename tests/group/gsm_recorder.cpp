// Stands in for the GSM module's queue and registration flag.
#include "gsm_recorder.h"

#include "group/group_forward.h"

namespace {

struct Record {
    std::vector<QueuedCommand> queued;
    int login = 1;
    bool refuse = false;
};

// The recorder's functions are handed over as plain functions without an object, so they share
// this one record.
Record &record() {
    static Record instance;
    return instance;
}

int record_push_cmd(const char *text, int interval_ms) {
    // A refused command leaves no trace in the record.
    if (text == nullptr || record().refuse) return -1;
    // A negative pause is recorded as 1000 ms; zero is kept as given.
    record().queued.push_back({text, interval_ms < 0 ? 1000 : interval_ms});
    return 0;
}

int record_login_state() {
    return record().login;
}

}  // namespace

void gsm_record_start(int login_state) {
    // Replacing the whole record also drops commands and a refusal left by an earlier test.
    record() = Record{};
    record().login = login_state;
    group_set_gsm_for_tests({record_push_cmd, record_login_state});
}

void gsm_record_set_login(int login_state) {
    record().login = login_state;
}

void gsm_record_refuse(bool refuse) {
    record().refuse = refuse;
}

std::vector<QueuedCommand> gsm_record_take() {
    std::vector<QueuedCommand> taken;
    taken.swap(record().queued);
    return taken;
}
