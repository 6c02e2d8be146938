#include "soak_call.h"

#include <algorithm>
#include <cinttypes>

#include "platform/config_store.h"

namespace {

// A key reaches the other side within this: the VoIP party's "AT+VTS" waits its turn in the
// module's queue, behind an SMS send's wait (up to 60 s) and the "+CPAS" polls.
constexpr uint64_t KEY_BOUND_MS = 60000;
// A key relayed this long after its deadline still counts as relayed (the module's queue may
// hold the settings after a registration).
constexpr uint64_t KEY_LATE_MS = 60000;
constexpr uint64_t NEVER = UINT64_MAX;

const char *outcome_name(CallOutcome outcome) {
    switch (outcome) {
        case CallOutcome::ANSWERED:
            return "answered";
        case CallOutcome::BUSY:
            return "busy";
        case CallOutcome::NO_ANSWER:
            return "not answered";
        case CallOutcome::CALLER_GAVE_UP:
            return "caller hung up while ringing";
        case CallOutcome::COLLISION:
            return "met a call the other way";
    }
    return "?";
}

}  // namespace

SoakCall::SoakCall(SoakWorld &world, CallKind kind)
    : w_(world), kind_(kind), expected_(world.can_expect()), started_(world.now()) {
    static constexpr double OUTCOME_WEIGHTS[] = {70, 10, 10, 10, 5};
    outcome_ = static_cast<CallOutcome>(w_.rng.pick(OUTCOME_WEIGHTS));
    gsm_ends_ = w_.rng.chance(0.5);
    answer_after_ = w_.rng.between(500, 12000);
    talk_ms_ = w_.rng.log_between(1000, 3600000);
    give_up_at_ =
        started_ + (outcome_ == CallOutcome::CALLER_GAVE_UP ? w_.rng.between(1000, 15000)
                                                            : w_.rng.between(40000, 60000));
    number_ = "+155501" + std::to_string(w_.rng.between(10, 99));
    if (outcome_ == CallOutcome::COLLISION) collide_at_ = started_ + w_.rng.between(200, 2500);
    keys_left_ = talk_ms_ >= 3000 ? static_cast<int>(w_.rng.between(0, 4)) : 0;
    phase_since_ = started_;
    w_.agent_texts.clear();
    w_.note(name() + ": begins");
    SimBoard &sim = w_.sim();
    if (kind_ == CallKind::GSM_TO_VOIP) {
        choose_forward_failure();
        choose_gsm_source();
        choose_admission();
        sim.modem.incoming_call(number_);
    } else {
        choose_voip_source();
        sim.agent.ringing(0);
    }
    next_action_ = started_ + 1;
}

// What a busy answer to the forward does: the GSM caller is rejected, or the call is
// answered for the busy (or, after a vacant-number report, the not-found) prompt and ended
// by the daemon.  The setting is read when the answer comes; it is not changed while a
// fault may hold the store.
void SoakCall::choose_forward_failure() {
    vacant_ = w_.rng.chance(0.3);
    const bool announce = w_.rng.chance(0.5);
    if (!w_.fault_active && announce != w_.forward_fail_announces) {
        setsyscfg("PSTN_FW_FAIL", announce ? "1" : "0");
        w_.forward_fail_announces = announce;
    }
    announce_ = w_.forward_fail_announces;
}

// A caller who keys is answered first: one who gives up leaves while dialling or before the
// far end answers, not while ringing.
std::string SoakCall::outcome_text() const {
    if (source_ == CallSource::STAR && outcome_ == CallOutcome::ANSWERED) return "read out";
    if (keyed() && outcome_ == CallOutcome::CALLER_GAVE_UP) return "caller hung up early";
    return outcome_name(outcome_);
}

std::string SoakCall::name() const {
    std::string text =
        std::string(kind_ == CallKind::GSM_TO_VOIP ? "gsm to voip " : "voip to gsm ") +
        source_name() + outcome_text();
    if (!refusal_.empty()) return "gsm to voip " + refusal_;
    if (trusted_) text += ", trusted caller";
    if (!password_.empty()) text += password_right_ ? ", right password" : ", wrong password";
    if (source_ == CallSource::FIXED && outcome_ == CallOutcome::BUSY)
        text += std::string(vacant_ ? " (vacant number" : " (") + (vacant_ ? ", " : "") +
                (announce_ ? "announced)" : "rejected)");
    return text;
}

bool SoakCall::agent_was_sent(const char *text) {
    const auto found = std::find(w_.agent_texts.begin(), w_.agent_texts.end(), text);
    if (found == w_.agent_texts.end()) return false;
    w_.agent_texts.erase(w_.agent_texts.begin(), found + 1);
    return true;
}

bool SoakCall::step() {
    // The module repeats RING by itself while the call is offered to it.
    if (outcome_ == CallOutcome::COLLISION && !collided_ && w_.now() >= collide_at_ &&
        phase_ != Phase::ENDING)
        collide();
    switch (phase_) {
        case Phase::OFFERED:
            offered();
            break;
        case Phase::AT_FAR_END:
            at_far_end();
            break;
        case Phase::ANSWERING:
            answering();
            break;
        case Phase::CONNECTED:
            connected();
            break;
        case Phase::ENDING:
            return ending();
    }
    next_action_ = std::min({phase_ == Phase::ENDING ? w_.now() + 250 : give_up_at_,
                             far_action_at_ > w_.now() ? far_action_at_ : NEVER, w_.now() + 250});
    return true;
}

// The GSM party leaves: a caller still ringing gives up (the module stops ringing, or says
// NO CARRIER), one in a call hangs up.
void SoakCall::gsm_party_leaves() {
    SimModem &modem = w_.sim().modem;
    if (modem.state.call == SimCall::INCOMING && w_.rng.chance(0.5))
        modem.caller_gives_up();
    else if (modem.state.call != SimCall::NONE)
        modem.remote_hangs_up();
}

void SoakCall::collide() {
    collided_ = true;
    SimBoard &sim = w_.sim();
    if (kind_ == CallKind::GSM_TO_VOIP) {
        sim.agent.dial_on_gsm(0, "5550999");
        sim.agent.ringing(0);
    } else if (sim.modem.state.call == SimCall::NONE && !w_.gsm_call_forwarded()) {
        // The module has one call: only before ATD; and none when the network forwards it.
        sim.modem.incoming_call("+15550999");
    }
    w_.note(name() + ": a call the other way arrives");
    give_up_at_ = w_.now() + w_.rng.between(5000, 20000);
}

void SoakCall::caller_gives_up() {
    SimBoard &sim = w_.sim();
    if (outcome_ == CallOutcome::COLLISION) {
        if (w_.agent_down) return;
        sim.agent.hung_up(0);
        gsm_party_leaves();
        party_leaves("both callers gave up");
        return;
    }
    if (kind_ == CallKind::VOIP_TO_GSM && w_.agent_down) return;  // said once the agent is back
    if (kind_ == CallKind::GSM_TO_VOIP)
        gsm_party_leaves();
    else
        sim.agent.hung_up(0);
    party_leaves("caller gave up");
}

void SoakCall::party_leaves(const char *who) {
    w_.note(name() + ": " + who);
    left_at_ = w_.now();
    phase_ = Phase::ENDING;
}

// The call is offered to the daemon: it must reach the other side (the forward number to
// the agent, or ATD to the module).
void SoakCall::offered() {
    SimModem &modem = w_.sim().modem;
    // A refused caller (a wrong password keyed in) keys nothing more and waits for the end.
    if (!refusal_.empty()) {
        if (refused_now()) return;
    } else if (const bool entering =
                   entering_password() || dialling_by_keys() || voip_party_dialling();
               !entering && source_ == CallSource::STAR) {
        if (star_command_done()) return;
    } else {
        const bool reached =
            entering ? false
            : kind_ == CallKind::GSM_TO_VOIP
                ? agent_was_sent(keyed() ? keyed_number().c_str() : SOAK_VOIP_NUMBER)
                : modem.state.call == SimCall::OUTGOING;
        if (reached) {
            if (kind_ == CallKind::VOIP_TO_GSM) check_dialled_number();
            far_end_reached();
            return;
        }
    }
    if (w_.now() >= give_up_at_) {
        if (expected_ && outcome_ != CallOutcome::CALLER_GAVE_UP &&
            outcome_ != CallOutcome::COLLISION && w_.can_expect())
            w_.violation(name() +
                         (!refusal_.empty() ? ": the caller was never refused; "
                                            : ": the call never reached the other side; ") +
                         w_.describe());
        caller_gives_up();
    }
}

void SoakCall::far_end_reached() {
    phase_ = Phase::AT_FAR_END;
    w_.note(name() + ": reached the far end");
    phase_since_ = w_.now();
    far_action_at_ = w_.now() + answer_after_;
}

void SoakCall::at_far_end() {
    if (w_.now() >= give_up_at_) {
        caller_gives_up();
        return;
    }
    if (w_.now() < far_action_at_) return;
    SimBoard &sim = w_.sim();
    if (outcome_ == CallOutcome::ANSWERED) {
        w_.agent_texts.clear();  // the "hd" that joins the call is the one after the answer
        if (kind_ == CallKind::GSM_TO_VOIP)
            sim.agent.answered(0);
        else
            sim.modem.remote_answers();
        phase_ = Phase::ANSWERING;
        phase_since_ = w_.now();
        give_up_at_ = NEVER;
    } else if (outcome_ == CallOutcome::BUSY) {
        if (kind_ == CallKind::GSM_TO_VOIP) {
            if (vacant_) sim.agent.send(0, "display VACANT NUMBER");
            sim.agent.busy(0);
            // Answered for the password, the caller hears the busy tone and hangs up; a
            // number the caller keyed is not a fixed forward, and the daemon ends the call.
            if (!password_.empty() && !keyed()) gsm_party_leaves();
        } else if (sim.modem.state.call != SimCall::NONE)
            sim.modem.remote_busy();
        party_leaves("busy");
    }
    far_action_at_ = NEVER;  // not answered: the caller gives up in time
}

// The far side answered: the daemon joins the call (ATA to the module, or hd to the agent).
void SoakCall::answering() {
    SimModem &modem = w_.sim().modem;
    // The GSM caller who keyed the number was answered before dialling.
    const bool joined = kind_ == CallKind::GSM_TO_VOIP && !keyed()
                            ? modem.state.call == SimCall::ACTIVE
                            : agent_was_sent("hd");
    if (joined) {
        phase_ = Phase::CONNECTED;
        w_.note(name() + ": connected for " + std::to_string(talk_ms_) + " ms");
        phase_since_ = w_.now();
        far_action_at_ = w_.now() + talk_ms_;
        next_key_ = w_.now() + 1000 + w_.rng.between(0, talk_ms_ / 2);
        return;
    }
    if (w_.now() - phase_since_ > SOAK_OFFER_BOUND_MS) {
        if (expected_ && w_.can_expect())
            w_.violation(name() + ": answered, but the daemon never joined the call; " +
                         w_.describe());
        phase_ = Phase::CONNECTED;  // the parties hang up as if it had worked
        far_action_at_ = w_.now();
    }
}

void SoakCall::connected() {
    // A restart of the module ends the call from the daemon's side (both parties hear it).
    if (w_.daemon_quiet()) {
        party_leaves("the daemon ended the call");
        return;
    }
    press_keys();
    check_keys();
    if (w_.now() < far_action_at_) return;
    // The agent restarting cannot say that the VoIP party hung up; it says so once it is
    // back (the daemon hears of the VoIP side's end only from the agent).
    if (!gsm_ends_ && w_.agent_down) return;
    SimBoard &sim = w_.sim();
    if (gsm_ends_) {
        if (sim.modem.state.call != SimCall::NONE) sim.modem.remote_hangs_up();
    } else {
        sim.agent.hung_up(0);
    }
    far_action_at_ = NEVER;
    party_leaves(gsm_ends_ ? "gsm party hung up" : "voip party hung up");
}

void SoakCall::press_keys() {
    // Not in the last seconds: a key still on its way when the call ends is not looked for.
    if (keys_left_ == 0 || w_.now() < next_key_ || w_.now() + 5000 > far_action_at_) return;
    static constexpr char KEYS[] = "0123456789*#";
    const uint64_t pick = w_.rng.between(0, 11);
    const Key key{w_.rng.chance(0.5), KEYS[pick], w_.now() + KEY_BOUND_MS, w_.can_expect()};
    SimBoard &sim = w_.sim();
    if (key.from_voip)
        sim.agent.key(0, key.key);
    else
        sim.dsp.key(0, static_cast<int>(pick));
    w_.note(name() + ": the " + (key.from_voip ? "VoIP" : "GSM") + " party presses " + key.key);
    keys_.push_back(key);
    --keys_left_;
    next_key_ = w_.now() + w_.rng.between(300, 3000);
}

void SoakCall::check_keys() {
    SimModem &modem = w_.sim().modem;
    std::string command;
    while (modem.next_command(command)) {
        if (command.rfind("AT+VTS=", 0) != 0 || command.size() != 8) continue;
        const auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key &key) {
            return key.from_voip && key.key == command[7];
        });
        if (found != keys_.end())
            keys_.erase(found);
        else
            w_.violation(name() + ": " + command + " for no key of the VoIP party");
    }
    for (auto key = keys_.begin(); key != keys_.end();) {
        if (!key->from_voip && agent_was_sent(std::string(1, key->key).c_str())) {
            key = keys_.erase(key);
            continue;
        }
        if (w_.now() >= key->deadline && key->expected) {
            if (w_.can_expect() && w_.fault_over_at < key->deadline - KEY_BOUND_MS)
                w_.violation(name() + ": the " + (key->from_voip ? "VoIP" : "GSM") +
                             " party's key " + key->key + " never reached the other side; " +
                             w_.describe());
            key->expected = false;  // reported once; a late relay still finds it
        }
        if (w_.now() >= key->deadline + KEY_LATE_MS) {
            key = keys_.erase(key);
            continue;
        }
        ++key;
    }
}

// The bound counts from the moment a party left, or from the end of a fault that hid it
// (a silent module cannot say that the GSM party hung up; the daemon's silence timer and
// restart end such a call), or from the end of the settings after a registration.
bool SoakCall::ending() {
    if (w_.fault_active) left_at_ = std::max(left_at_, w_.now());
    // The settings after a registration hold the queue (and the "+CPAS" polls pile up behind
    // their pauses): a hang-up queued then goes out after them.
    const uint64_t since = std::max({left_at_, w_.fault_over_at, w_.disturbed_until});
    const uint64_t waited = w_.now() > since ? w_.now() - since : 0;
    const uint64_t whole = w_.now() - left_at_;
    if (w_.line_quiet()) {
        w_.report.tally.calls[name()] += 1;
        w_.report.tally.longest_end_ms = std::max(w_.report.tally.longest_end_ms, whole);
        return false;
    }
    SimBoard &sim = w_.sim();
    if (waited > SOAK_END_BOUND_MS && !force_sent_ && fault_hid_the_end()) {
        // A fault hid the end from one side and the daemon asks once: a hang-up answered
        // ERROR or taken by a silent module leaves the module's call up (one queued "ATH",
        // whose result nothing looks at), and a "NO CARRIER" lost while the module was silent
        // leaves a dialled call in "GSM DIALING STATE", which has no time limit of its own.
        // The other party hangs up too, as a person on a dead line does.
        w_.note(name() + ": a fault hid the end; the other party hangs up too");
        w_.report.tally.calls[name() + ", ended by both after a fault hid the end"] += 1;
        sim.agent.hung_up(0);
        if (sim.modem.state.call != SimCall::NONE) sim.modem.remote_hangs_up();
        force_sent_ = true;
        left_at_ = w_.now();
        return true;
    }
    if (waited > SOAK_END_BOUND_MS && !force_sent_) {
        w_.violation(name() + ": not over " + std::to_string(waited / 1000) +
                     " s after a party left; " + w_.describe());
        // Both parties insist, so that the run goes on.
        sim.agent.hung_up(0);
        if (sim.modem.state.call != SimCall::NONE) sim.modem.remote_hangs_up();
        force_sent_ = true;
    }
    if (waited > 4 * SOAK_END_BOUND_MS) {
        w_.violation(name() + ": still not over; the soak goes on without it; " + w_.describe());
        w_.report.tally.calls[name() + " (stuck)"] += 1;
        return false;
    }
    return true;
}

// A fault was on since the party left.
bool SoakCall::fault_hid_the_end() const {
    return w_.fault_over_at >= left_at_;
}
