// One call of a line as the operator's tools show it: when it began, was answered and ended,
// its direction, the numbers of both sides and how it ended.  Times are seconds since 1970
// (64 bits, also on the 32-bit board); 0 means "not reached" (a call never answered).
#pragma once

#include <cstddef>
#include <cstdint>

// Numbers are kept to this many characters (outside text: cut, never overrun).
constexpr size_t CALL_NUMBER_MAX = 40;

enum class CallDirection : int32_t { NONE, GSM_TO_VOIP, VOIP_TO_GSM };

// How a call ended.  The order is the order of the counters in the status file.
enum class CallOutcome : int32_t {
    GSM_HUNG_UP,   // the GSM side hung up (before or after the answer)
    VOIP_HUNG_UP,  // the VoIP side hung up
    BUSY,          // the VoIP side answered busy or "not found"
    NO_ANSWER,     // a state's time ran out before the answer
    REFUSED,       // the caller was not admitted, or the module could not take the call
    FAILED,        // anything else; the reason says what
};
constexpr int CALL_OUTCOMES = 6;

struct CallRecord {
    int64_t start;
    int64_t answer;
    int64_t end;
    int32_t line;
    CallDirection direction;
    char gsm_number[CALL_NUMBER_MAX + 1];   // the GSM caller, or the GSM number dialled
    char voip_number[CALL_NUMBER_MAX + 1];  // the VoIP caller, or the VoIP number dialled
    CallOutcome outcome;
    const char *reason;  // a constant text: what happened, in words
    // Compared as texts (what follows a number's end does not count); the daemon compares
    // records after every turn of its loop, so this stays cheap.
    bool operator==(const CallRecord &other) const;
};

// "gsm-to-voip", "voip-to-gsm", "" for NONE.
const char *call_direction_name(CallDirection direction);
// "gsm_hung_up", "voip_hung_up", "busy", "no_answer", "refused", "failed".
const char *call_outcome_name(CallOutcome outcome);
