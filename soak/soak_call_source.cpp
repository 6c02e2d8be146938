// Where a soak call's far number comes from, and the keys that give it.  A GSM caller is
// forwarded to the line's fixed VoIP number, or (with none configured) answered to dial: the
// caller keys a number, ended by the pound key or by the pause after the last key, and the
// agent must be sent exactly that; or the caller keys a star command, hears the gateway's
// address read out and nothing is dialled.  A VoIP call takes its GSM number from the agent's
// "PDIAL", the line's configured number, the one-shot number (emptied once used), or the VoIP
// caller's keys after the dial tone; the module must dial exactly that.  The settings are
// changed only while no fault may hold the store; otherwise the call uses what they say.
#include <string>

#include "platform/config_store.h"
#include "soak_call.h"

namespace {

constexpr const char *STAR_COMMANDS[] = {"*00", "*01", "*02"};
constexpr int STAR_KEY = 10;
constexpr int POUND_KEY = 11;
constexpr const char *USER_DIALING_STATE = "FXO USER DIALING STATE";

std::string stored(const char *key) {
    const char *value = getsyscfg(key);
    return value != nullptr ? value : "";
}

// A number of 3 to 7 digits that the caller keys.
std::string keyed_digits(SoakRng &rng) {
    std::string digits = "5";
    const uint64_t more = rng.between(2, 6);
    for (uint64_t i = 0; i < more; ++i) digits += static_cast<char>('0' + rng.between(0, 9));
    return digits;
}

}  // namespace

std::string SoakCall::source_name() const {
    switch (source_) {
        case CallSource::KEYS:
            return "dialled by keys, ";
        case CallSource::STAR:
            return "star command " + dial_keys_ + " ";
        case CallSource::CONFIGURED:
            return "to the configured number, ";
        case CallSource::ONE_SHOT:
            return "to the one-shot number, ";
        case CallSource::USER_DIAL:
            return "dialled by the voip caller, ";
        default:
            return "";
    }
}

void SoakCall::choose_gsm_source() {
    static constexpr double SOURCE_WEIGHTS[] = {70, 18, 12};
    size_t pick = w_.rng.pick(SOURCE_WEIGHTS);
    const std::string digits = keyed_digits(w_.rng);
    const uint64_t star = w_.rng.between(0, 2);
    pound_ends_ = w_.rng.chance(0.5);
    listen_ms_ = w_.rng.between(3000, 15000);
    if (outcome_ == CallOutcome::COLLISION) pick = 0;
    const bool fixed = pick == 0;
    if (!w_.fault_active && fixed != w_.fixed_forward) {
        setsyscfg("L1_FW_NUM_TO_VOIP", fixed ? SOAK_VOIP_NUMBER : "");
        w_.fixed_forward = fixed;
    }
    if (w_.fixed_forward) return;
    // A caller who dials meets no call the other way in the soak.
    if (outcome_ == CallOutcome::COLLISION) outcome_ = CallOutcome::NO_ANSWER;
    vacant_ = false;
    if (pick == 2) {
        source_ = CallSource::STAR;
        dial_keys_ = STAR_COMMANDS[star];
        pound_ends_ = false;  // the command is performed at its last key
        if (outcome_ != CallOutcome::CALLER_GAVE_UP) outcome_ = CallOutcome::ANSWERED;
    } else {
        source_ = CallSource::KEYS;
        dial_keys_ = digits;
    }
}

void SoakCall::choose_voip_source() {
    static constexpr double SOURCE_WEIGHTS[] = {40, 20, 20, 20};
    size_t pick = w_.rng.pick(SOURCE_WEIGHTS);
    const std::string digits = number_.substr(1);
    dial_keys_ = keyed_digits(w_.rng);
    pound_ends_ = w_.rng.chance(0.5);
    // A call that meets a GSM ring must have its number before the module dials.
    if (outcome_ == CallOutcome::COLLISION || w_.fault_active) pick = 0;
    SimBoard &sim = w_.sim();
    if (pick == 0) {
        source_ = CallSource::PDIAL;
        gsm_number_ = digits;
        sim.agent.dial_on_gsm(0, digits);
        return;
    }
    std::string one_shot = stored("L1_T_FW_NUM_TO_PSTN");
    if (pick == 1) {
        source_ = CallSource::CONFIGURED;
        gsm_number_ = digits;
        setsyscfg("L1_FW_NUM_TO_PSTN", digits.c_str());
    } else if (pick == 3) {
        source_ = CallSource::USER_DIAL;
        gsm_number_ = dial_keys_;
        setsyscfg("L1_FW_NUM_TO_PSTN", "");
    } else if (one_shot.empty()) {
        setsyscfg("L1_T_FW_NUM_TO_PSTN", digits.c_str());
        one_shot = digits;
    }
    // A one-shot number left by an SMS dial comes before the others.
    if (!one_shot.empty()) {
        source_ = CallSource::ONE_SHOT;
        gsm_number_ = one_shot;
    }
}

std::string SoakCall::keyed_number() const {
    return dial_keys_ + (pound_ends_ ? "#" : "");
}

// The GSM caller, answered to dial, keys the number or the star command; true while that
// goes on (after the password, when the line asks for one).
bool SoakCall::dialling_by_keys() {
    const size_t total = dial_keys_.size() + (pound_ends_ ? 1 : 0);
    if (!keyed() || dialled_ >= total) return false;
    if (!password_.empty() && entered_ <= password_.size()) return true;
    SimBoard &sim = w_.sim();
    if (sim.modem.state.call != SimCall::ACTIVE) return true;
    if (next_dial_key_ == 0) next_dial_key_ = w_.now() + w_.rng.between(1500, 3000);
    if (w_.now() < next_dial_key_) return true;
    if (dialled_ < dial_keys_.size()) {
        const char key = dial_keys_[dialled_];
        sim.dsp.key(0, key == '*' ? STAR_KEY : key - '0');
    } else {
        sim.dsp.key(0, POUND_KEY);
    }
    ++dialled_;
    next_dial_key_ = w_.now() + w_.rng.between(200, 900);
    if (dialled_ < total) return true;
    dialled_at_ = w_.now();
    playbacks_ = sim.audio.line(0).playbacks.size();
    w_.note(name() + ": keyed " + keyed_number());
    return false;
}

// After the star command the caller listens to the read-out, then hangs up; true once the
// caller left.
bool SoakCall::star_command_done() {
    if (agent_was_sent(dial_keys_.c_str()))
        w_.violation(name() + ": the star command was dialled towards the VoIP side");
    if (!read_out_ && w_.sim().audio.line(0).playbacks.size() > playbacks_) {
        read_out_ = true;
        w_.note(name() + ": the address is read out");
    }
    if (w_.now() < dialled_at_ + listen_ms_) return false;
    if (!read_out_ && expected_ && w_.can_expect())
        w_.violation(name() + ": nothing read out " + std::to_string(listen_ms_ / 1000) +
                     " s after the star command; " + w_.describe());
    gsm_party_leaves();
    party_leaves("gsm party hung up after the read-out");
    return true;
}

// The VoIP caller, after the dial tone, keys the GSM number as the agent's key messages;
// true while that goes on.
bool SoakCall::voip_party_dialling() {
    const size_t total = dial_keys_.size() + (pound_ends_ ? 1 : 0);
    if (source_ != CallSource::USER_DIAL || dialled_ >= total) return false;
    if (!w_.line_in_state(USER_DIALING_STATE) || w_.agent_down) return true;
    if (next_dial_key_ == 0) next_dial_key_ = w_.now() + w_.rng.between(300, 1500);
    if (w_.now() < next_dial_key_) return true;
    w_.sim().agent.key(0, dialled_ < dial_keys_.size() ? dial_keys_[dialled_] : '#');
    ++dialled_;
    next_dial_key_ = w_.now() + w_.rng.between(300, 1000);
    if (dialled_ < total) return true;
    w_.note(name() + ": keyed " + keyed_number());
    return false;
}

// The module dials the number of the call's source; a one-shot number is emptied once used.
void SoakCall::check_dialled_number() {
    const std::string &dialled = w_.sim().modem.state.call_number;
    if (dialled != gsm_number_)
        w_.violation(name() + ": the module dialled " + dialled + ", not " + gsm_number_);
    if (source_ != CallSource::ONE_SHOT || w_.fault_active || w_.fault_over_at >= started_) return;
    const std::string left = stored("L1_T_FW_NUM_TO_PSTN");
    if (!left.empty())
        w_.violation(name() + ": the one-shot number " + left + " is still set after its call");
}
