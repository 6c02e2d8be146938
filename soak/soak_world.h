// What every part of the soak shares: the board and the daemon, the seed's random numbers,
// the report, what the agent was sent since the last look, and the state of the faults.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "soak_board.h"
#include "soak_report.h"
#include "soak_rng.h"

// How long the soak gives the daemon, on virtual time.
constexpr uint64_t SOAK_END_BOUND_MS = 20000;        // a call's end after a party left
constexpr uint64_t SOAK_OFFER_BOUND_MS = 30000;      // a call offered reaches the other side
constexpr uint64_t SOAK_RECOVERY_BOUND_MS = 240000;  // registered again after a fault
constexpr int SOAK_QUEUE_BOUND = 48;                 // commands waiting in the AT queue
constexpr uint64_t SOAK_SETTINGS_MS = 45000;         // the settings after registration

struct SoakWorld {
    SoakWorld(SoakBoard &b, SoakRng &r, SoakReport &rep) : board(b), rng(r), report(rep) {}

    SoakBoard &board;
    SoakRng &rng;
    SoakReport &report;
    std::deque<std::string> agent_texts;  // what line 0's agent was sent, oldest first
    std::deque<std::string> agent_msgs;   // the "MSG" texts among them, not yet claimed

    bool forward_fail_announces = false;  // PSTN_FW_FAIL is 1 (else 0)
    std::string fw2voip_auth = "NONE";    // what L1_FW2VOIP_AUTH_MODE says
    bool fixed_forward = true;            // L1_FW_NUM_TO_VOIP holds the fixed VoIP number
    std::string sms_mode = "RELAY";       // what SMS_MODE says
    bool sms_dialling = false;            // an SMS dial holds line 0: no call starts
    bool fault_active = false;
    bool agent_down = false;       // the agent's sockets are gone (it restarts)
    uint64_t fault_over_at = 0;    // when the last fault ended
    bool recovered = true;         // registered again since the last fault ended
    uint64_t disturbed_until = 0;  // no expectation of a working call before this moment
    // A GSM caller rings the gateway: true when the network forwards the call to a member of
    // the group instead (it does not ring here).
    std::function<bool()> gsm_call_forwarded = [] { return false; };

    uint64_t now() const { return board.now(); }
    SimBoard &sim() { return board.sim(); }
    // A violation; with `verbose`, the traffic that led to it follows.
    void violation(const std::string &what);
    // A remark of the soak in the module's transcript ("soak: the agent answers").
    void note(const std::string &text) { board.sim().modem.transcript().note("soak: " + text); }
    bool verbose = false;
    // Another writer's connection to the store, open for the whole run (the database library
    // keeps the descriptors of a closed connection while another one of the process holds
    // locks, so one opened for each fault would look like a leak).
    sqlite3 *other_writer = nullptr;

    // The module registered and line 0 logged in, no fault on and none just over: a call or
    // an SMS command must work now.
    bool can_expect() const;
    // Line 0 and the module carry no call: idle, on hook on both sides.
    bool line_quiet() const;
    // The daemon is done (line 0 idle and on hook, the module idle) but the simulated
    // module still carries a call.
    bool line_quiet_but_module_call() const;
    // Line 0 idle and on hook on both sides, the module idle.
    bool daemon_quiet() const;
    // Line 0's state machine is in the state of this name.
    bool line_in_state(const char *name) const;
    // One line on the state of line 0, the module and the simulated call, for a violation.
    std::string describe() const;
};
