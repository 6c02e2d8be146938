#include "daemon/call_record.h"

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
    static constexpr const char *names[CALL_OUTCOMES] = {"gsm_hung_up", "voip_hung_up", "busy",
                                                         "no_answer",   "refused",      "failed"};
    const int index = static_cast<int>(outcome);
    return index >= 0 && index < CALL_OUTCOMES ? names[index] : "failed";
}
