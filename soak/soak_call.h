// One call of the soak's traffic, both ways, with the parties' behaviour drawn at its start:
// the far side answers (after a while), is busy or does not answer, the caller gives up while
// it rings, and a connected call lasts from a second to an hour and is ended by either side.
// The call is over when line 0 and the module are idle and on hook again; the wait from the
// moment a party left is checked against its bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soak_world.h"

enum class CallKind { GSM_TO_VOIP, VOIP_TO_GSM };
// COLLISION: a call the other way arrives while this one is being set up (a GSM ring during
// a VoIP call's set-up, or the agent's call during a GSM ring); nobody answers and both
// callers give up.
enum class CallOutcome { ANSWERED, BUSY, NO_ANSWER, CALLER_GAVE_UP, COLLISION };
// Where the number of the far end comes from.  GSM to VoIP: the line's fixed VoIP number, the
// GSM caller's keys (answered to dial), or a star command keyed instead of a number (the
// gateway reads its address out, nothing is dialled).  VoIP to GSM: the agent's "PDIAL", the
// line's configured GSM number, the one-shot number (written by the soak, or by an SMS dial
// before), or the VoIP caller's keys after the dial tone.
enum class CallSource { FIXED, KEYS, STAR, PDIAL, CONFIGURED, ONE_SHOT, USER_DIAL };

class SoakCall {
  public:
    SoakCall(SoakWorld &world, CallKind kind);
    // Acts on what happened since the last step; false once the call is over.
    bool step();
    // The next moment the call has something to do by itself.
    uint64_t next_action() const { return next_action_; }

  private:
    enum class Phase { OFFERED, AT_FAR_END, ANSWERING, CONNECTED, ENDING };

    void offered();
    void at_far_end();
    void answering();
    void connected();
    bool ending();
    bool fault_hid_the_end() const;
    void far_end_reached();
    void party_leaves(const char *who);
    void caller_gives_up();
    void collide();
    void gsm_party_leaves();
    void choose_forward_failure();
    void choose_admission();
    void choose_gsm_source();
    void choose_voip_source();
    bool keyed() const { return source_ == CallSource::KEYS || source_ == CallSource::STAR; }
    bool dialling_by_keys();
    bool star_command_done();
    bool voip_party_dialling();
    void check_dialled_number();
    std::string keyed_number() const;
    std::string source_name() const;
    std::string outcome_text() const;
    bool refused_now();
    bool entering_password();
    std::string name() const;
    bool agent_was_sent(const char *text);

    // Keys pressed during the call: the VoIP party's must reach the module as "AT+VTS=k",
    // the GSM party's (from the line's DSP) the agent as the key itself, each once.
    struct Key {
        bool from_voip;
        char key;
        uint64_t deadline;
        bool expected;  // the daemon was fit when it was pressed
    };
    void press_keys();
    void check_keys();

    SoakWorld &w_;
    std::vector<Key> keys_;
    int keys_left_ = 0;
    uint64_t next_key_ = 0;
    CallKind kind_;
    CallOutcome outcome_;
    Phase phase_ = Phase::OFFERED;
    bool expected_;  // the daemon was fit to carry the call when it began
    bool gsm_ends_;  // the GSM party ends a connected call (else the VoIP party)
    std::string number_;
    uint64_t started_;
    uint64_t phase_since_;
    uint64_t give_up_at_;  // the caller hangs up while it rings
    uint64_t answer_after_;
    uint64_t talk_ms_;
    uint64_t left_at_ = 0;
    uint64_t next_action_ = 0;
    uint64_t far_action_at_ = 0;
    bool force_sent_ = false;
    uint64_t collide_at_ = 0;
    bool collided_ = false;
    bool vacant_ = false;    // the agent reports a vacant number before its busy answer
    bool announce_ = false;  // a busy fixed forward is announced (PSTN_FW_FAIL 1), not rejected
    bool trusted_ = false;   // the caller is on the trusted list, and only those are admitted
    std::string refusal_;    // why the daemon refuses the caller ("untrusted caller refused")
    std::string password_;   // what the caller enters when asked for the password
    bool password_right_ = false;
    size_t entered_ = 0;  // keys of the password pressed, the pound key last
    uint64_t next_password_key_ = 0;

    CallSource source_ = CallSource::FIXED;
    std::string dial_keys_;    // what the caller keys as the number (no pound key)
    bool pound_ends_ = false;  // the pound key ends the number (else the inter-digit timeout)
    size_t dialled_ = 0;       // keys of the number pressed so far, the pound key last
    uint64_t next_dial_key_ = 0;
    uint64_t dialled_at_ = 0;  // when the last key of the number was pressed
    size_t playbacks_ = 0;     // the line's playbacks before a star command's read-out
    bool read_out_ = false;    // a read-out began after the star command
    uint64_t listen_ms_ = 0;   // how long the caller listens to the read-out
    std::string gsm_number_;   // what the module must dial for a VoIP call
};
