// How the soak's GSM callers are admitted: most with no check, now and then only the trusted
// callers (one of them is forwarded as any caller, another is refused without reaching the
// agent), now and then the callers who enter the password (the right one is forwarded, the
// wrong one hears so and the daemon ends the call).  A call that meets a call the other way
// is admitted without a check.  The mode is read when the call arrives; it is not changed
// while a fault may hold the store.
#include "platform/config_store.h"
#include "soak_call.h"

namespace {

constexpr uint64_t PASSWORD_KEY_GAP_MS = 400;
constexpr const char *WRONG_PASSWORD = "1234";
constexpr const char *MODES[] = {"NONE", "TRUSTLIST", "PASSWD"};
constexpr int PASSWORD_MODE = 2;
constexpr int POUND_KEY = 11;

}  // namespace

void SoakCall::choose_admission() {
    static constexpr double MODE_WEIGHTS[] = {60, 20, 20};
    const size_t mode = outcome_ == CallOutcome::COLLISION ? 0 : w_.rng.pick(MODE_WEIGHTS);
    const bool good = w_.rng.chance(0.5);  // trusted, or the right password
    const uint64_t which = w_.rng.between(0, 1);
    if (!w_.fault_active && w_.fw2voip_auth != MODES[mode]) {
        setsyscfg("L1_FW2VOIP_AUTH_MODE", MODES[mode]);
        w_.fw2voip_auth = MODES[mode];
    }
    if (w_.fw2voip_auth == MODES[PASSWORD_MODE]) {
        password_ = good ? SOAK_GSM_PASSWORD : WRONG_PASSWORD;
        password_right_ = good;
        return;
    }
    if (w_.fw2voip_auth != MODES[1]) return;
    trusted_ = good;
    if (!good) refusal_ = "untrusted caller refused";
    if (good)
        number_ = SOAK_TRUSTED_CALLERS[which];
    else if (number_ == SOAK_TRUSTED_CALLERS[0] || number_ == SOAK_TRUSTED_CALLERS[1])
        number_ = "+15550120";  // a caller number drawn at random may be a trusted one
}

// The refused caller's call is gone from the module.
bool SoakCall::refused_now() {
    if (agent_was_sent(SOAK_VOIP_NUMBER)) {
        w_.violation(name() + ": the caller was forwarded although refused");
        refusal_.clear();
        return false;
    }
    if (w_.sim().modem.state.call != SimCall::NONE) return false;
    party_leaves("refused");
    return true;
}

// Answered for the password, the caller enters it key by key and ends it with the pound key;
// true while that goes on.
bool SoakCall::entering_password() {
    if (password_.empty() || entered_ > password_.size()) return false;
    SimBoard &sim = w_.sim();
    if (sim.modem.state.call != SimCall::ACTIVE || w_.now() < next_password_key_) return true;
    if (entered_ < password_.size()) {
        sim.dsp.key(0, password_[entered_] - '0');
    } else {
        sim.dsp.key(0, POUND_KEY);
        w_.note(name() + ": the password entered");
        if (!password_right_) {
            refusal_ = "wrong password refused";
            password_.clear();
        }
    }
    ++entered_;
    next_password_key_ = w_.now() + PASSWORD_KEY_GAP_MS;
    return true;
}
