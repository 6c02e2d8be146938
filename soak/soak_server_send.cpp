#include "soak_server_send.h"

#include <algorithm>
#include <cstdio>

namespace {

// The server polls every 5 s; a destination without an answer waits 60 s for it; three
// destinations and a fault among them fit well inside this.
constexpr uint64_t FINISH_BOUND_MS = 900000;
// After a send that the module never answered: its restart, registration and settings.
constexpr uint64_t SILENCE_AFTER_MS = SOAK_RECOVERY_BOUND_MS;

const char *failure(SoakRng &rng) {
    return rng.chance(0.5) ? "ERROR" : "+CMS ERROR: 38";
}

}  // namespace

SoakServerSend::SoakServerSend(SoakWorld &world, int send_id)
    : w_(world),
      send_id_(send_id),
      expected_(world.can_expect()),
      started_(world.now()),
      deadline_(world.now() + FINISH_BOUND_MS) {
    const int count = static_cast<int>(w_.rng.between(1, 3));
    for (int i = 0; i < count; ++i) draw_destination(i, i + 1 == count);
    SimSmsServer &server = w_.board.sms_server();
    if (server.registrations().empty()) {
        skipped_ = true;
        if (w_.board.sms_client_port_free())
            w_.violation("the SMS server client never registered with the server");
        w_.report.tally.sms["server send skipped (the client's port was taken)"] += 1;
        return;
    }
    std::vector<std::string> answers;
    std::vector<SimSmsDestination> to;
    for (const Destination &d : destinations_) {
        answers.insert(answers.end(), d.answers.begin(), d.answers.end());
        to.push_back({d.tel_id, d.number});
    }
    w_.sim().modem.queue_sms_results(answers);
    w_.note("SMS server message " + std::to_string(send_id_) + " to " + std::to_string(count) +
            " destinations");
    server.send_message(send_id_, "soak news " + std::to_string(send_id_), to);
}

SoakServerSend::~SoakServerSend() {
    w_.sim().modem.clear_sms_results();
}

void SoakServerSend::draw_destination(int index, bool last) {
    static constexpr double WEIGHTS[] = {55, 15, 15, 15};
    Destination d;
    d.tel_id = 100 + index;
    // Different numbers for the destinations of one message (the module's sends are told
    // apart by them).
    d.number = "+155503" + std::to_string(10 + index * 30 + w_.rng.between(0, 29));
    size_t kind = w_.rng.pick(WEIGHTS);
    // While the module owes the answer to a send, nothing else is written to it, so no
    // answer is also 60 s of silence: the daemon restarts the module, whose start-up answers
    // what follows in its own way.  Only the last destination meets it.
    if (kind == 3 && !last) kind = 2;
    switch (kind) {
        case 0:
            d.answers = {"OK"};
            d.kind = "sent";
            break;
        case 1:
            d.answers = {failure(w_.rng)};
            if (w_.rng.chance(0.5)) d.answers.push_back(failure(w_.rng));
            d.answers.push_back("OK");
            d.kind = "sent after a resend";
            break;
        case 2:
            d.answers = {failure(w_.rng), failure(w_.rng), failure(w_.rng)};
            d.kind = "failed three times";
            break;
        default:
            d.answers = {""};
            d.kind = "not answered";
            silence_ = true;
            break;
    }
    d.sent = d.answers.back() == "OK";
    destinations_.push_back(d);
}

bool SoakServerSend::claims(const std::string &number) {
    for (Destination &d : destinations_) {
        if (number != d.number && "+" + number != d.number) continue;
        ++d.given;
        if (d.given > 3)
            w_.violation("SMS server message " + std::to_string(send_id_) +
                         ": the module was given " + std::to_string(d.given) + " sends for " +
                         d.number);
        return true;
    }
    return false;
}

uint64_t SoakServerSend::next_action() const {
    return w_.now() + 1000;
}

// The results the client sent on its own for a destination that failed ("ERROR s t
// errorstatus:n"); a success is told by "OK s t ", which also answers the server's polls.
int SoakServerSend::final_results(const Destination &to) const {
    char head[64];
    std::snprintf(head, sizeof head, "ERROR %d %d errorstatus:", send_id_, to.tel_id);
    int count = 0;
    for (const std::string &text : w_.board.sms_server().received())
        if (text.rfind(head, 0) == 0) ++count;
    return count;
}

bool SoakServerSend::step() {
    if (skipped_) return false;
    if (w_.fault_active) disturbed_ = true;
    // The module's silence and restart hold up calls and commands as a fault does.
    if (silence_) w_.disturbed_until = std::max(w_.disturbed_until, w_.now() + SILENCE_AFTER_MS);
    const bool finished = w_.board.sms_server().finished(send_id_);
    if (!finished && w_.now() < deadline_) return true;
    settle(finished);
    return false;
}

void SoakServerSend::settle(bool finished) {
    const std::string name = "SMS server message " + std::to_string(send_id_);
    const bool exact = expected_ && !disturbed_ && w_.fault_over_at < started_;
    if (!finished)
        w_.violation(name + ": not finished " + std::to_string(FINISH_BOUND_MS / 1000) +
                     " s after it was announced; " + w_.describe());
    const std::map<int, std::string> results = w_.board.sms_server().results(send_id_);
    for (const Destination &d : destinations_) {
        const auto result = results.find(d.tel_id);
        const int failures = final_results(d);
        const std::string which = name + " to " + d.number + " (" + d.kind + ")";
        if (failures > 1)
            w_.violation(which + ": " + std::to_string(failures) + " failure results");
        if (finished && result == results.end())
            w_.violation(which + ": finished without a result");
        if (exact && result != results.end() && (result->second == "OK") != d.sent)
            w_.violation(which + ": the result is " + result->second);
        if (exact && d.given != static_cast<int>(d.answers.size()))
            w_.violation(which + ": the module was given " + std::to_string(d.given) +
                         " sends, not " + std::to_string(d.answers.size()));
        w_.report.tally.sms["server send " + (exact ? d.kind : "during a fault")] += 1;
    }
}
