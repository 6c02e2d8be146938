// Stands in for the GSM module's queue and registration flag until the module is merged.
#include "gsm_recorder.h"

#include "gsm/gsm.h"

namespace {

struct Record {
    std::vector<QueuedCommand> queued;
    int login = 1;
};

Record &record() {
    static Record instance;
    return instance;
}

}  // namespace

int gsm_push_cmd(const char *text, int interval_ms) {
    if (text == nullptr) return -1;
    record().queued.push_back({text, interval_ms < 0 ? 1000 : interval_ms});
    return 0;
}

int gsm_login_state() {
    return record().login;
}

void gsm_record_start(int login_state) {
    record() = Record{};
    record().login = login_state;
}

void gsm_record_set_login(int login_state) {
    record().login = login_state;
}

std::vector<QueuedCommand> gsm_record_take() {
    std::vector<QueuedCommand> taken;
    taken.swap(record().queued);
    return taken;
}
