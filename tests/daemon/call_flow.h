// Call flows through the whole daemon: a registered module, line 0 logged in with its agent,
// and the steps of a call in both directions as one-line calls ("a GSM call rings", "the
// VoIP caller presses 1 2 #"), with what each side heard: the agent's texts, the module's
// commands, the DSP's tones and the prompts played on the line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "daemon_scenario.h"

using Values = std::vector<uint32_t>;

constexpr const char *GSM_CALLER = "5551234";

// Stores `value` under `key`, or removes the key for null.
void set_or_unset(const char *key, const char *value);

class CallFlow : public DaemonScenario {
  protected:
    // The daemon up, the module registered and, when `logged_in`, line 0 registered with the
    // VoIP server (the settings are made before).  Everything that crossed so far is taken.
    void bring_up(bool logged_in = true);

    // Moves time on 1 ms at a time until `done` holds, at most `limit_ms`; false when it
    // never did.
    bool until(const std::function<bool()> &done, uint64_t limit_ms = 6000);
    // Until line 0 is in `state_name`; the moment (asserts that it got there).
    uint64_t until_state(const char *state_name, uint64_t limit_ms = 6000);

    // A GSM call from `number` rings and the channel has admitted or refused it
    // ("GSMIncoming" handled).  The moment.
    uint64_t gsm_call_rings(const std::string &number = GSM_CALLER);
    // The VoIP agent offers a call ("rg"), after the caller's number ("ci") when `caller` is
    // not empty, and the channel has handled the module's answer to its activity request
    // (left "PREPARE OUTGOING CALL STATE").  The moment.
    uint64_t voip_call_rings(const std::string &caller = "");
    // Keys from the line's DSP (the GSM party's, or tones in the VoIP side's audio), and the
    // VoIP party's as the agent's digit messages.  All are handled now.
    void gsm_keys(const std::string &keys);
    void voip_keys(const std::string &keys);

    // The VoIP side hangs up, and both sides end the call; what crossed is forgotten.
    void voip_hangs_up();
    // The agent sends `message` ("idle", "bz"): the line is idle at once and the agent was
    // sent "hu"; 3 s later what crossed is forgotten.
    void voip_side_ends(const char *message);
    // True when the module was written `command` at or after `since`.
    bool module_written(const std::string &command, uint64_t since) const;

    // Since forget(): the tones started on line 0, its key detection modes, and the
    // prompts played on it by name ("passwd", "busy"; "?" for audio that is none of them).
    Values tones();
    Values detection_modes();
    Texts prompts();
    // The times line 0's audio device was opened: once for each prompt started.
    int audio_opens() const { return sim->audio.line(0).opens; }
    // The samples a read-out of `text` in `language` plays.
    std::vector<uint8_t> readout(const std::string &text, const std::string &language) const;
    // Everything that crossed since the last calls is forgotten.
    void forget();

    // A log line of `level` holding `fragment` was written since the test began.
    bool logged(int level, const std::string &fragment) const {
        return log.contains(level, fragment);
    }

  private:
    std::string identify(size_t first, size_t end) const;
    size_t playbacks_seen_ = 0;
};
