#include "soak_sms.h"

#include "sim/sim_sms_pdu.h"

namespace {

constexpr uint64_t ANSWER_BOUND_MS = 180000;
constexpr uint64_t SILENCE_WATCH_MS = 60000;

}  // namespace

SoakSms::SoakSms(SoakWorld &world)
    : w_(world), expected_(world.can_expect()), started_(world.now()) {
    static constexpr double KIND_WEIGHTS[] = {56, 12, 12, 10, 10};
    sender_ = "+155502" + std::to_string(w_.rng.between(10, 99));
    std::string text;
    const int kind = w_.rng.pick(KIND_WEIGHTS);
    if (kind >= 3) text_ = "hello " + std::to_string(w_.rng.between(100, 999));
    // The agent restarting cannot ask for an SMS.
    if (kind == 4 && !w_.agent_down) {
        relay_from_agent();
        return;
    }
    switch (kind) {
        case 0:
            kind_ = "INFO";
            text = "INFO";
            break;
        case 1:
            kind_ = "RESET with a wrong password";
            text = "RESET 1234";
            break;
        case 2:
            kind_ = "REBOOT with a wrong password";
            text = "REBOOT 9999";
            break;
        default:
            kind_ = "relay to the agent";
            text = text_;
            wants_relay_ = true;
            break;
    }
    wants_answer_ = kind_ == "INFO";
    deadline_ = w_.now() + (wants_answer_ ? ANSWER_BOUND_MS : SILENCE_WATCH_MS);
    w_.sim().modem.deliver_sms(sim_deliver_pdu(sender_, text));
}

// The agent asks for an SMS to `sender_`: the module is given it once.
void SoakSms::relay_from_agent() {
    kind_ = "relay from the agent";
    wants_answer_ = true;
    deadline_ = w_.now() + ANSWER_BOUND_MS;
    w_.sim().agent.send(0, "MSG soak sms " + sender_ + "\n" + text_);
}

bool SoakSms::claims_relay(const std::string &text) {
    if (!wants_relay_) return false;
    const std::string bare = sender_.substr(1);
    const std::string tail = "\n" + text_;
    const std::string head = std::string("MSG ") + SOAK_SMS_FW_NUMBER + "\n";
    if (text != head + sender_ + tail && text != head + bare + tail) return false;
    ++answers_;
    return true;
}

bool SoakSms::claims(const std::string &number) {
    if (wants_relay_) return false;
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
    if (!wants_answer_ && !wants_relay_ && answers_ > 0) {
        w_.violation(kind_ + " from " + sender_ + ": answered, but it asks for nothing");
        answers_ = 0;
    }
    if (w_.now() < deadline_) return true;
    // A fault since the message came (the agent's sockets gone) may lose its relay.
    if ((wants_answer_ || wants_relay_) && answers_ == 0 && expected_ && w_.can_expect() &&
        (!wants_relay_ || w_.fault_over_at < started_))
        w_.violation(kind_ + " from " + sender_ + ": no answer in " +
                     std::to_string((deadline_ - started_) / 1000) + " s; " + w_.describe());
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

void soak_check_relayed(SoakWorld &world, SoakSms *sms) {
    for (; !world.agent_msgs.empty(); world.agent_msgs.pop_front()) {
        const std::string &text = world.agent_msgs.front();
        if (sms != nullptr && sms->claims_relay(text)) continue;
        world.violation("a MSG to the agent that no SMS asked for: " + text);
    }
}
