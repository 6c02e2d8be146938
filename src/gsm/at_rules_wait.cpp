// The rule of the awaited responses: while a command waits for its answer (wait_msg set),
// every line the earlier rules leave goes here.  Three commands wait: the operator list
// ("+COPS"), an operator selection (its echo "AT+COPS") and an SMS send ("AT+CMGS": the
// module takes the PDU, then gives the final result).
#include <cstdio>
#include <cstring>

#include "gsm/at_fields.h"
#include "gsm/at_queue.h"
#include "gsm/at_rules.h"
#include "gsm/gsm_globals.h"

namespace {

// The final "ERROR" of an SMS send: the same two commands again while resends are left.
void sms_send_failed(GsmModule *module) {
    --module->retry;
    if (module->wait_cmd == nullptr || module->retry <= 0) {
        gsm_report_sms_sending_state(1);
        module->retry = 0;
    } else {
        char length_command[32];
        std::snprintf(length_command, sizeof length_command, "AT+CMGS=%d", module->pdu_len);
        gsm_push_cmd(length_command, 500);
        gsm_push_cmd2(module->wait_cmd, 10, module->wait_msg);
    }
    const int retry = module->retry;  // the resend keeps the decremented count
    release_wait_msg(module);
    module->retry = retry;
}

// A final result that says the message was not sent: "ERROR", or the SMS error report
// "+CMS ERROR: <cause>" that a module gives for a refused send.
bool sms_send_error(const char *line) {
    return at_prefix_exact(line, "ERROR") || at_prefix(line, "+CMS ERROR");
}

void sms_send_result(GsmModule *module, const char *line) {
    if (at_prefix_exact(line, "OK")) {
        gsm_report_sms_sending_state(0);
        release_wait_msg(module);
    } else if (sms_send_error(line)) {
        sms_send_failed(module);
    }
}

// The module has taken the PDU: the first line after the PDU was written begins with the
// "> " prompt, or with the echo of "AT+CMGS=%d" when the module sends the prompt straight
// after the echo, whether the PDU is echoed behind the prompt or not; a module that
// prompted before the PDU was written still gives the message reference "+CMGS: n".  An
// "OK" before any of these is a late result of an earlier command.
bool sms_pdu_taken(const char *line) {
    return line[0] == '>' || at_prefix(line, AT_CMGS_PREFIX) || at_prefix(line, "+CMGS");
}

// A line while an SMS send waits.  An error result is the send's whenever it comes: a module
// that refused the length command (no prompt) answers the PDU so, and either way the message
// was not sent.
void sms_send_line(GsmModule *module, const char *line) {
    if (module->echoed == 1 || sms_send_error(line)) {
        sms_send_result(module, line);
    } else if (sms_pdu_taken(line)) {
        module->echoed = 1;
    }
}

// The answer of an operator list or selection.
void awaited_line(GsmModule *module, const char *line) {
    if (at_prefix(module->wait_msg, "+COPS")) {
        handle_cops(line);
        release_wait_msg(module);
    } else if (at_prefix(module->wait_msg, "AT+COPS")) {
        release_wait_msg(module);
        gsm_push_cmd("AT+COPS=3,0", 1000);
        gsm_push_cmd("AT+COPS?", 1000);
    }
}

}  // namespace

AtRuleResult rule_awaited(LineChannel *, char *line) {
    GsmModule *module = gsm_current();
    if (module == nullptr || module->wait_msg == nullptr) return AtRuleResult::PASS;
    if (at_prefix(module->wait_msg, AT_CMGS_PREFIX)) {
        sms_send_line(module, line);
    } else if (at_prefix(line, module->wait_msg)) {
        awaited_line(module, line);
    }
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_current_operator(LineChannel *, char *line) {
    handle_cops2(line);
    return AtRuleResult::HANDLED;
}
