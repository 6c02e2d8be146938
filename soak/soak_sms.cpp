#include "soak_sms.h"

#include "platform/config_store.h"
#include "sim/sim_sms_pdu.h"

namespace {

constexpr uint64_t ANSWER_BOUND_MS = 180000;
constexpr uint64_t SILENCE_WATCH_MS = 60000;

}  // namespace

SoakSms::SoakSms(SoakWorld &world, bool line_free)
    : w_(world), expected_(world.can_expect()), started_(world.now()) {
    static constexpr double KIND_WEIGHTS[] = {50, 12, 12, 10, 10, 25};
    sender_ = "+155502" + std::to_string(w_.rng.between(10, 99));
    std::string text;
    size_t kind = w_.rng.pick(KIND_WEIGHTS);
    if (kind >= 3) text_ = "hello " + std::to_string(w_.rng.between(100, 999));
    const int dial_mode = static_cast<int>(w_.rng.between(1, 3));
    // A relay needs the relay mode, a dial the dial mode, which a fault may keep from being
    // set; the agent restarting cannot ask for an SMS; a dial needs line 0 free.
    if ((kind == 3 || kind == 4) && !switch_sms_mode("RELAY")) kind = 0;
    if (kind == 4 && w_.agent_down) kind = 3;
    if (kind == 5 && (!line_free || !switch_sms_mode("DIAL"))) kind = 0;
    if (kind == 4) {
        relay_from_agent();
        return;
    }
    if (kind == 5) {
        dial(dial_mode);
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

bool SoakSms::switch_sms_mode(const char *mode) {
    if (w_.sms_mode == mode) return true;
    if (w_.fault_active) return false;
    setsyscfg("SMS_MODE", mode);
    w_.sms_mode = mode;
    return true;
}

// A number written as people do ("+1(555)0123#"): the daemon drops the last character that
// is no digit and every "+", "(" and ")", and puts the prefix in front.
void SoakSms::dial(int mode) {
    dial_mode_ = mode;
    kind_ = "SMS dial " + std::to_string(mode);
    const std::string digits = std::to_string(w_.rng.between(10, 99));
    const bool pound = w_.rng.chance(0.5);
    dial_busy_ = w_.rng.chance(0.3);
    if (dial_busy_) kind_ += ", agent busy";
    busy_at_ = w_.now() + w_.rng.between(2000, 5000);
    dial_text_ = std::string(SOAK_SMS_PREFIX) + "155501" + digits;
    if (mode == 3) dial_text_ += "*" + sender_;
    setsyscfg("SMS_DIAL_ENABLE", std::to_string(mode).c_str());
    w_.sms_dialling = true;
    w_.agent_texts.clear();
    wants_answer_ = true;
    deadline_ = w_.now() + SILENCE_WATCH_MS;
    w_.sim().modem.deliver_sms(sim_deliver_pdu(sender_, "+1(555)01" + digits + (pound ? "#" : "")));
}

// The texts the agent was sent for the dial: "PNUM" with the sender (dial setting 1), "hd",
// then the number, once.
void SoakSms::check_dial() {
    const auto &texts = w_.agent_texts;
    for (; dial_seen_ < texts.size(); ++dial_seen_) {
        if (texts[dial_seen_] != dial_text_) continue;
        ++dials_;
        const bool hd = dial_seen_ >= 1 && texts[dial_seen_ - 1] == "hd";
        const bool pnum = dial_seen_ >= 2 && texts[dial_seen_ - 2] == "PNUM " + sender_;
        if (!hd || (dial_mode_ == 1 && !pnum))
            w_.violation(kind_ + " from " + sender_ + ": " + dial_text_ + " sent without " +
                         (hd ? "\"PNUM\" before it" : "\"hd\" before it"));
    }
    if (dials_ > 1) {
        w_.violation(kind_ + " from " + sender_ + ": " + dial_text_ + " sent " +
                     std::to_string(dials_) + " times");
        dials_ = 1;
    }
    if (dial_busy_ && dials_ > 0 && w_.now() >= busy_at_ && !w_.agent_down) {
        w_.sim().agent.busy(0);
        dial_busy_ = false;
    }
}

// The dial is settled: the number went out once, the sender was kept as the one-shot number
// when the setting asks for it, and line 0 is idle again.
void SoakSms::dial_settled() {
    w_.sms_dialling = false;
    const bool undisturbed = expected_ && w_.can_expect() && w_.fault_over_at < started_;
    if (dials_ == 0 && undisturbed)
        w_.violation(kind_ + " from " + sender_ + ": the agent was never sent " + dial_text_ +
                     "; " + w_.describe());
    if (dials_ > 0 && !w_.daemon_quiet())
        w_.violation(kind_ + " from " + sender_ + ": line 0 not idle " +
                     std::to_string(SILENCE_WATCH_MS / 1000) + " s after the dial; " +
                     w_.describe());
    if (dial_mode_ == 2 && dials_ > 0 && undisturbed) {
        const char *one_shot = getsyscfg("L1_T_FW_NUM_TO_PSTN");
        if (one_shot == nullptr || sender_ != one_shot)
            w_.violation(kind_ + " from " + sender_ + ": the one-shot GSM number is " +
                         (one_shot != nullptr ? one_shot : "(absent)"));
    }
    w_.report.tally.sms[kind_ + (dials_ > 0 ? " dialled" : "")] += 1;
}

bool SoakSms::step() {
    if (dial_mode_ != 0) {
        check_dial();
        if (w_.now() < deadline_) return true;
        dial_settled();
        return false;
    }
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
    // A fault since the message came may lose what it asks for: its relay (the agent's
    // sockets gone) or its answer (ERROR to every command refuses all three tries of the
    // reply, a silent module takes it).
    if ((wants_answer_ || wants_relay_) && answers_ == 0 && expected_ && w_.can_expect() &&
        w_.fault_over_at < started_)
        w_.violation(kind_ + " from " + sender_ + ": no answer in " +
                     std::to_string((deadline_ - started_) / 1000) + " s; " + w_.describe());
    w_.report.tally.sms[kind_ + (answers_ > 0 ? " answered" : "")] += 1;
    return false;
}

void soak_check_sent_sms(SoakWorld &world, size_t &seen, SoakSms *sms, SoakServerSend *server) {
    const std::vector<std::string> &sent = world.sim().modem.sms_pdus();
    for (; seen < sent.size(); ++seen) {
        SimSubmit submit;
        if (!sim_read_submit(sent[seen], submit)) {
            world.violation("the module was given an SMS it cannot read: " + sent[seen]);
            continue;
        }
        if (sms != nullptr && sms->claims(submit.number)) continue;
        if (server != nullptr && server->claims(submit.number)) continue;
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
