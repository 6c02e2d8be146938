// The calls and messages of a run, followed from the timeline, for the summary: who called
// whom on which line, whether both sides came up (connected), and for how long.
//
// A call from GSM is connected when the daemon has answered it ("ATA") and the VoIP party it
// was forwarded to has answered ("CONNECTED"), or, when it was forwarded to no VoIP number,
// once the daemon has answered it (the caller is with the gateway itself: a star command, a
// password, the keys it dialled); a call from VoIP when the GSM party the daemon
// dialled has answered and the daemon has taken the VoIP call ("hd").  A call ends at the
// first hang-up of either side: "hu" or "ATH" from the daemon, "NO CARRIER" or "BUSY" from the
// module, "idle" or "bz" from the agent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_timeline.h"

enum class CallKind { FROM_GSM, FROM_VOIP };

struct SimCallRecord {
    CallKind kind = CallKind::FROM_GSM;
    int line = -1;
    std::string from;  // the GSM caller, or "line N" for a VoIP caller
    std::string to;    // the VoIP number the daemon called, or the GSM number it dialled
    std::string keys;  // the keys the GSM caller pressed on the line (a call from GSM)
    uint64_t start_ms = 0;
    uint64_t gsm_up_ms = 0;   // 0: the GSM side never came up
    uint64_t voip_up_ms = 0;  // 0: the VoIP side never came up
    uint64_t end_ms = 0;      // 0: still going at the end of the run
    bool ended = false;

    // A call from GSM that the gateway answered and forwarded nowhere.
    bool with_gateway() const { return kind == CallKind::FROM_GSM && to.empty() && gsm_up_ms != 0; }
    bool connected() const { return gsm_up_ms != 0 && (voip_up_ms != 0 || with_gateway()); }
    uint64_t connect_ms() const { return gsm_up_ms > voip_up_ms ? gsm_up_ms : voip_up_ms; }
};

struct SimSms {
    bool received = false;  // by the daemon; else sent by it
    std::string number;
    std::string text;
};

class SimCalls {
  public:
    explicit SimCalls(Timeline &timeline);

    // What the script makes happen (the module and the agent cannot tell who calls).
    void gsm_rings(const std::string &caller);
    void gsm_party_answers();
    void voip_offers(int line);
    void sms_arrives(const std::string &sender, const std::string &text);

    const std::vector<SimCallRecord> &calls() const { return calls_; }
    const std::vector<SimSms> &messages() const { return messages_; }
    int connected_count() const;

    // The summary's lines about calls and messages, `end_ms` closing the calls still going.
    std::vector<std::string> summary(uint64_t end_ms) const;

  private:
    void on_event(const TimelineEvent &event);
    void on_gsm(const TimelineEvent &event);
    void on_voip(const TimelineEvent &event);
    void on_dsp(const TimelineEvent &event);
    SimCallRecord *open_call(int line);
    SimCallRecord *open_call_of(CallKind kind);
    void end(SimCallRecord *call, uint64_t ms);

    Timeline &timeline_;
    std::vector<SimCallRecord> calls_;
    std::vector<SimSms> messages_;
};

// "3.2 s", "750 ms".
std::string seconds_text(uint64_t ms);
