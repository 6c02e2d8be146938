// How a call ended, from the state its line left and the event that ended it.
#include "daemon/call_outcome.h"

#include <gtest/gtest.h>

namespace {

// Runs call_ending() over a table of endings and compares the outcome and reason it gives. A row's
// first four fields are the input (the state the line left, the ending event and two flags), and
// the last two are the expected result. The loop keeps nothing between rows, so their order does
// not matter and a new ending needs just a new row.
struct EndingCase {
    const char *state;
    // May be null: the last row has no event and expects FAILED, "ended by the gateway", as the
    // unknown event "SomethingElse" does.
    const char *event;
    bool answered;
    // False in the IPPINFO_RG row alone, where REFUSED is put down to the unregistered module.
    bool registered;
    CallOutcome outcome;
    const char *reason;
};

TEST(CallOutcome, EachEndingHasItsOutcomeAndReason) {
    const EndingCase cases[] = {
        {"FXO IDLE STATE", "GSMIncoming", false, true, CallOutcome::REFUSED, "caller not admitted"},
        {"FXO IDLE STATE", "IPPINFO_RG", false, false, CallOutcome::REFUSED,
         "the GSM module is not registered"},
        {"FXO IDLE STATE", "GateWayFW", false, true, CallOutcome::REFUSED,
         "the GSM module carries another line's call"},
        {"PREPARE OUTGOING CALL STATE", "GSMInUsed", false, true, CallOutcome::REFUSED,
         "the GSM module is in use"},
        {"PREPARE OUTGOING CALL STATE", "IPPINFO_IDLE", false, true, CallOutcome::VOIP_HUNG_UP,
         "the VoIP side hung up before the answer"},
        {"VOIP AUTH STATE", "PoundKeyPress", false, true, CallOutcome::REFUSED, "wrong password"},
        {"VOIP AUTH STATE", "OnTimedOut", false, true, CallOutcome::REFUSED,
         "no password entered in time"},
        {"FXO CALLING STATE", "gsmdropcall", true, true, CallOutcome::GSM_HUNG_UP,
         "the GSM side hung up"},
        {"FXO CALLING STATE", "IPPINFO_BZ_TONE", false, true, CallOutcome::BUSY,
         "the VoIP side is busy"},
        {"FXO WAITING ANSWER STATE", "OnTimedOut", false, true, CallOutcome::NO_ANSWER,
         "no answer in time"},
        {"FXO CALLING STATE", "OnTimedOut", true, true, CallOutcome::FAILED,
         "the call's time limit"},
        {"STAR CMD STATE", "SomethingElse", false, true, CallOutcome::FAILED,
         "ended by the gateway"},
        {"FXO DIAL STATE", "OnTimedOut", false, true, CallOutcome::NO_ANSWER,
         "no number dialled in time"},
        {"FXO DIAL STATE", nullptr, false, true, CallOutcome::FAILED, "ended by the gateway"},
    };
    for (const EndingCase &c : cases) {
        // A null event is shown as "none", because appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.state) + " / " + (c.event != nullptr ? c.event : "none"));
        const CallEnding ending = call_ending(c.state, c.event, c.answered, c.registered);
        EXPECT_EQ(ending.outcome, c.outcome);
        // Compares the text, not the pointer, so rewording a reason means changing its row too.
        EXPECT_STREQ(ending.reason, c.reason);
    }
}

}  // namespace
