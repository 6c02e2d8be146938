#include "soak_sms.h"

#include "sim/sim_sms_pdu.h"

namespace {

constexpr uint64_t ANSWER_BOUND_MS = 180000;
constexpr uint64_t SILENCE_WATCH_MS = 60000;

}  // namespace

SoakSms::SoakSms(SoakWorld &world) : w_(world), expected_(world.can_expect()) {
    static constexpr double KIND_WEIGHTS[] = {70, 15, 15};
    sender_ = "+155502" + std::to_string(w_.rng.between(10, 99));
    std::string text;
    switch (w_.rng.pick(KIND_WEIGHTS)) {
        case 0:
            kind_ = "INFO";
            text = "INFO";
            break;
        case 1:
            kind_ = "RESET with a wrong password";
            text = "RESET 1234";
            break;
        default:
            kind_ = "REBOOT with a wrong password";
            text = "REBOOT 9999";
            break;
    }
    wants_answer_ = kind_ == "INFO";
    deadline_ = w_.now() + (wants_answer_ ? ANSWER_BOUND_MS : SILENCE_WATCH_MS);
    w_.sim().modem.deliver_sms(sim_deliver_pdu(sender_, text));
}

bool SoakSms::claims(const std::string &number) {
    if (number != sender_ && "+" + number != sender_) return false;
    ++answers_;
    return true;
}

bool SoakSms::step() {
    if (answers_ > 1) {
        w_.violation(kind_ + " from " + sender_ + ": answered " + std::to_string(answers_) +
                     " times");
        answers_ = 1;
    }
    if (!wants_answer_ && answers_ > 0) {
        w_.violation(kind_ + " from " + sender_ + ": answered, but it asks for nothing");
        answers_ = 0;
    }
    if (w_.now() < deadline_) return true;
    if (wants_answer_ && answers_ == 0 && expected_ && w_.can_expect())
        w_.violation(kind_ + " from " + sender_ + ": no answer in " +
                     std::to_string(ANSWER_BOUND_MS / 1000) + " s; " + w_.describe());
    w_.report.tally.sms[kind_ + (answers_ > 0 ? " answered" : "")] += 1;
    return false;
}

void soak_check_sent_sms(SoakWorld &world, size_t &seen, SoakSms *sms) {
    const std::vector<std::string> &sent = world.sim().modem.sms_pdus();
    for (; seen < sent.size(); ++seen) {
        SimSubmit submit;
        if (!sim_read_submit(sent[seen], submit)) {
            world.violation("the module was given an SMS it cannot read: " + sent[seen]);
            continue;
        }
        if (sms != nullptr && sms->claims(submit.number)) continue;
        world.violation("an SMS to " + submit.number +
                        " that no command asked for: " + submit.text);
    }
}
