/*
 * Gives directions and outcomes their text names and compares two call records field by field.
 */
#include "daemon/call_record.h"

#include <cstring>

const char *call_direction_name(CallDirection direction) {
    switch (direction) {
        case CallDirection::GSM_TO_VOIP:
            return "gsm-to-voip";
        case CallDirection::VOIP_TO_GSM:
            return "voip-to-gsm";
        case CallDirection::NONE:
            break;
    }
    return "";
}

const char *call_outcome_name(CallOutcome outcome) {
    // Indexed by the enum's value, so the names must keep the order of CallOutcome; a new outcome
    // needs its name here and a larger CALL_OUTCOMES.
    static constexpr const char *names[CALL_OUTCOMES] = {"gsm_hung_up", "voip_hung_up", "busy",
                                                         "no_answer",   "refused",      "failed"};
    const int index = static_cast<int>(outcome);
    return index >= 0 && index < CALL_OUTCOMES ? names[index] : "failed";
}

bool CallRecord::operator==(const CallRecord &other) const {
    // The reason is compared by address, which suits constant texts; the numbers are compared
    // last, only when all else agrees.
    return start == other.start && answer == other.answer && end == other.end &&
           line == other.line && direction == other.direction && outcome == other.outcome &&
           reason == other.reason && std::strcmp(gsm_number, other.gsm_number) == 0 &&
           std::strcmp(voip_number, other.voip_number) == 0;
}
