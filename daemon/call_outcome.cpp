/*
 * Turns the state a line left, the event that ended its call and whether it was answered into an
 * outcome and a reason. One refusal that depends on the module's registration is decided in code;
 * everything else goes through a constant table, with a general failure when no row fits. Nothing
 * is stored between calls, and the reasons are string literals, so they can be kept without
 * copying.
 */
#include "daemon/call_outcome.h"

#include <strings.h>

#include "channel/call_states.h"
#include "channel/fxo_record.h"
#include "channel/gsm_to_voip_states.h"
#include "channel/voip_to_gsm_states.h"

namespace {

enum class Answered { ANY, NO, YES };

// A row fits only when its state, event and answered condition all fit.
struct EndingCase {
    const char *state;  // null: any state
    const char *event;  // null: any event
    Answered answered;
    CallEnding ending;
};

// The timeout event of every state that has one with the default name.
constexpr const char *TIMED_OUT = "OnTimedOut";

// Order matters: rows naming a state must stand before the rows for any state with the same event.
// "GSMIdle" while preparing an outgoing call is thus REFUSED; placed after the general "GSMIdle"
// row, it would come out as GSM_HUNG_UP.
constexpr EndingCase ending_cases[] = {
    // Refused at once, in the idle state.
    {FXO_IDLE_STATE_NAME,
     "GSMIncoming",
     Answered::ANY,
     {CallOutcome::REFUSED, "caller not admitted"}},
    // The admission, or the module's own state, refuses a VoIP call.
    {PREPARE_OUTGOING_CALL_STATE_NAME,
     "GSMIdle",
     Answered::ANY,
     {CallOutcome::REFUSED, "caller not admitted or outgoing calls disabled"}},
    {PREPARE_OUTGOING_CALL_STATE_NAME,
     "GSMInUsed",
     Answered::ANY,
     {CallOutcome::REFUSED, "the GSM module is in use"}},
    {PREPARE_OUTGOING_CALL_STATE_NAME,
     "GSMIncoming",
     Answered::ANY,
     {CallOutcome::REFUSED, "a GSM call is arriving"}},
    {PREPARE_OUTGOING_CALL_STATE_NAME,
     "GSMInCalling",
     Answered::ANY,
     {CallOutcome::REFUSED, "the GSM module is in a call"}},
    {PREPARE_OUTGOING_CALL_STATE_NAME,
     TIMED_OUT,
     Answered::ANY,
     {CallOutcome::FAILED, "the GSM module did not report its activity"}},
    // Passwords: a wrong one (or none in time) is refused after its prompt ("AuthFail").
    {PSTN_AUTH_STATE_NAME,
     "AuthFail",
     Answered::ANY,
     {CallOutcome::REFUSED, "wrong password, or none entered in time"}},
    {VOIP_AUTH_STATE_NAME,
     "PoundKeyPress",
     Answered::ANY,
     {CallOutcome::REFUSED, "wrong password"}},
    {VOIP_AUTH_STATE_NAME,
     TIMED_OUT,
     Answered::ANY,
     {CallOutcome::REFUSED, "no password entered in time"}},
    // Hang-ups and busy answers, wherever the call was.
    {nullptr, "GSMDropCall", Answered::YES, {CallOutcome::GSM_HUNG_UP, "the GSM side hung up"}},
    {nullptr,
     "GSMDropCall",
     Answered::NO,
     {CallOutcome::GSM_HUNG_UP, "the GSM side hung up before the answer"}},
    {nullptr, "GSMIdle", Answered::ANY, {CallOutcome::GSM_HUNG_UP, "the GSM call is gone"}},
    {nullptr, "IPPINFO_IDLE", Answered::YES, {CallOutcome::VOIP_HUNG_UP, "the VoIP side hung up"}},
    {nullptr,
     "IPPINFO_IDLE",
     Answered::NO,
     {CallOutcome::VOIP_HUNG_UP, "the VoIP side hung up before the answer"}},
    {nullptr, "IPPINFO_BZ_TONE", Answered::ANY, {CallOutcome::BUSY, "the VoIP side is busy"}},
    // Time running out.
    {FXO_DIAL_STATE_NAME,
     TIMED_OUT,
     Answered::NO,
     {CallOutcome::NO_ANSWER, "no number dialled in time"}},
    {FXO_USER_DIALING_STATE_NAME,
     TIMED_OUT,
     Answered::NO,
     {CallOutcome::NO_ANSWER, "no number dialled in time"}},
    {nullptr, TIMED_OUT, Answered::NO, {CallOutcome::NO_ANSWER, "no answer in time"}},
    {nullptr, TIMED_OUT, Answered::YES, {CallOutcome::FAILED, "the call's time limit"}},
};

// Null equals nothing, not even another null. As every row names an event, a null event passes
// through the whole table to the default ending.
bool same(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

}  // namespace

CallEnding call_ending(const char *state, const char *event, bool answered,
                       bool module_registered) {
    // Decided before the table because its rows cannot test module_registered. "GSMIncoming" in
    // the idle state is not caught here and reaches the table's first row.
    if (same(state, FXO_IDLE_STATE_NAME) &&
        (same(event, "IPPINFO_RG") || same(event, "GateWayFW"))) {
        return {CallOutcome::REFUSED, module_registered
                                          ? "the GSM module carries another line's call"
                                          : "the GSM module is not registered"};
    }
    // Example: a timeout in FXO_DIAL_STATE_NAME before the answer gives "no number dialled in
    // time"; after the answer that row and the general unanswered one are skipped, and the last
    // row gives "the call's time limit".
    for (const EndingCase &c : ending_cases) {
        if (c.state != nullptr && !same(c.state, state)) continue;
        if (c.event != nullptr && !same(c.event, event)) continue;
        if (c.answered == Answered::YES && !answered) continue;
        if (c.answered == Answered::NO && answered) continue;
        return c.ending;
    }
    return {CallOutcome::FAILED, "ended by the gateway"};
}
