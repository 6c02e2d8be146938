#include "channel/call_steps.h"

#include <cstring>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/digit_map.h"
#include "gsm/at_log.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/log_text.h"

Admission admission_decision(int mode, bool trusted, bool has_password) {
    switch (mode) {
        case AUTH_PASSWORD:
            return has_password ? Admission::PASSWORD : Admission::ADMIT;
        case AUTH_TRUST_LIST:
            return trusted ? Admission::ADMIT : Admission::REFUSE;
        case AUTH_PASSWORD_OR_TRUST_LIST:
            if (trusted) return Admission::ADMIT;
            return has_password ? Admission::PASSWORD : Admission::REFUSE;
        default:
            return Admission::ADMIT;
    }
}

void append_key(FxoChannel *channel, const char *argument) {
    if (argument == nullptr || argument[0] == '\0') return;
    char *digits = channel->sm.digits;
    const size_t length = strnlen(digits, sizeof channel->sm.digits);
    // Keeps room for the key and the terminator: with 128 bytes, a length of 126 still takes a key
    // and 127 does not.
    if (length + 1 >= sizeof channel->sm.digits) return;
    digits[length] = argument[0];
    digits[length + 1] = '\0';
}

void build_rewrite_plan(int line, int to_voip, char (&plan)[DIGIT_MAP_SIZE]) {
    char line_plan[DIAL_PLAN_SIZE];
    if (to_voip != 0)
        get_voip_dial_plan(line, line_plan);
    else
        get_pstn_dial_plan(line, line_plan);
    if (use_load_digit_map() == 1) {
        get_digit_map(plan, line_plan);
        return;
    }
    // Copies the full DIAL_PLAN_SIZE bytes, so DIGIT_MAP_SIZE must not be the smaller of the two.
    std::memcpy(plan, line_plan, sizeof line_plan);
}

bool is_service_code(const char *number) {
    const size_t length = number != nullptr ? std::strlen(number) : 0;
    return length >= 1 && (number[0] == '*' || number[0] == '#') && number[length - 1] == '#';
}

bool service_codes_allowed(int line) {
    const char *allowed = get_syscfg("L%d_ALLOW_SERVICE_CODES", line + 1);
    return allowed != nullptr && std::strcmp(allowed, "1") == 0;
}

int dial_on_gsm(FxoChannel *channel, const char *number) {
    if (is_service_code(number) && !service_codes_allowed(channel->line)) {
        ATA_LOG(2,
                "FAILED: channel %d: \"%s\" is a service code of the GSM network, not dialled "
                "(L%d_ALLOW_SERVICE_CODES is not 1), call ended",
                channel->line, log_text(number).text, channel->line + 1);
        fxo_drop_call(channel, nullptr, nullptr);
        return -1;
    }
    if (!gsm_dial_number_ok(number)) {
        char shown[at_escaped_size(DIAL_NUMBER_SIZE)];
        at_escape(number != nullptr ? number : "", shown, sizeof shown);
        ATA_LOG(2, "FAILED: channel %d: \"%s\" is no number to dial on GSM, call ended",
                channel->line, shown);
        fxo_drop_call(channel, nullptr, nullptr);
        return -1;
    }
    char copy[DIAL_NUMBER_SIZE];
    std::strncpy(copy, number, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    if (emit_event_to_gsm("GSMDial", copy) < 0) {
        ATA_LOG(2, "FAILED: channel %d: the GSM module cannot dial now, call ended", channel->line);
        fxo_drop_call(channel, nullptr, nullptr);
        return -1;
    }
    enter_calling_state(channel, NO_TIMEOUT);
    return 0;
}

void release_gsm_module(FxoChannel *channel) {
    // Another channel may hold the module by now, and clearing the claim unconditionally would
    // detach that channel's call.
    if (gsm_call_channel() == channel) gsm_set_call_channel(nullptr);
}
