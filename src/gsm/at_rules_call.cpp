// Rules of the lines that concern a call: the ring, the caller number, the call status and
// the end of a call; and the header of a received SMS.
#include <cstdlib>
#include <cstring>

#include "gsm/at_fields.h"
#include "gsm/at_log.h"
#include "gsm/at_rules.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_states.h"
#include "gsm/serial_console.h"
#include "platform/log.h"

constexpr size_t CLIP_QUOTE_FROM = 6;  // "+CLIP:" then the quoted number
constexpr size_t CALLER_ID_MAX = 127;

AtRuleResult rule_ring(LineChannel *, char *) {
    GsmGlobals &g = gsm_globals();
    if (g.peers.disable_in != nullptr && g.peers.disable_in() != 0) {
        gsm_emit_to_call_channel("GSMDropCall");
        gsm_push_cmd_kind(AtKind::HANG_UP, "ATH", 1000);
        return AtRuleResult::END;
    }
    // The module rings on until the hang-up of the call is written: no new call.  Once the
    // module said that call ended, a ring is a new call's, and the hang-up still queued for
    // the call before would refuse it.
    if (gsm_hang_up_pending()) {
        if (!g.call_ended_at_module) {
            ATA_LOG(4, "RING of the call being hung up");
            return AtRuleResult::HANDLED;
        }
        ATA_LOG(4, "RING of a new call: the hang-up of the call before is dropped");
        gsm_drop_cmds_of_kind(AtKind::HANG_UP);
    }
    g.call_ended_at_module = false;
    LineChannel *target = gsm_call_channel();
    if (target != nullptr) {
        std::free(target->caller_id);
        target->caller_id = nullptr;
    }
    gsm_reset_cli_cf();
    g.gsm_login = 1;
    if (target != nullptr) target->gsm_ringing = 1;
    start_timer(g.gsm_state_timer, -1);
    // A call offered to the channel already: the ring tells that the caller still waits, as
    // a ringing report of the status poll does (which may wait behind slow commands).
    const GsmModule *module = gsm_current();
    if (module != nullptr && module->sm.state_table == gsm_pre_incall_state)
        gsm_emit_to_call_channel("GSMIncoming");
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_call_ended(LineChannel *channel, char *) {
    // The hook state that counts is the one before the channel hears of the drop: its
    // handler reports "hu" to the agent and so clears voip_offhook.
    LineChannel *target = gsm_call_channel();
    const int offhook_before = target != nullptr ? target->voip_offhook : 0;
    gsm_globals().call_ended_at_module = true;
    gsm_emit_to_call_channel("GSMDropCall");
    emit_event_to_gsm("GSMOutCall", nullptr);
    gsm_globals().gsm_login = 1;
    if (offhook_before == 0 && no_carrier_in_waiting_answer_reboot() == 1) gsm_no_response(channel);
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_cpas(LineChannel *, char *line) {
    int status = 0;
    GsmModule *module = gsm_current();
    if (module == nullptr || !at_number_after(line, ':', &status)) return AtRuleResult::HANDLED;
    const int previous = module->cpas;
    module->cpas = status;
    LineChannel *target = gsm_call_channel();
    if (status == 0) {
        // No call at the module: a RING that came while its hang-up was being written
        // leaves nothing ringing.
        if (target != nullptr) target->gsm_ringing = 0;
        gsm_globals().call_ended_at_module = true;
        emit_event_to_gsm("GSMIdle", nullptr);
        gsm_emit_to_call_channel("GSMIdle");
    } else if (status == 4 && previous != 4) {
        gsm_emit_to_call_channel("GSMInCalling");
    } else if (status == 3 && target != nullptr && target->gsm_ringing != 0) {
        emit_event_to_gsm("GSMInCall", nullptr);
        gsm_emit_to_call_channel("GSMIncoming");
    } else {
        gsm_emit_to_call_channel("GSMInUsed");
    }
    return AtRuleResult::HANDLED;
}

AtRuleResult rule_sms_header(LineChannel *, char *) {
    gsm_globals().sms_body = true;
    return AtRuleResult::END;
}

AtRuleResult rule_clip(LineChannel *, char *line) {
    char number[CALLER_ID_MAX + 1];
    if (at_quoted(at_from(line, CLIP_QUOTE_FROM), number, sizeof number, true) == nullptr)
        return AtRuleResult::HANDLED;
    // Without its closing quote the number runs to the end of the line, not into its CR.
    number[std::strcspn(number, "\r\n")] = '\0';
    LineChannel *target = gsm_call_channel();
    if (target == nullptr) return AtRuleResult::HANDLED;
    std::free(target->caller_id);
    target->caller_id = strdup(number);
    if (target->caller_id == nullptr) ATA_LOG(1, "SYS ERROR: %m");
    char shown[at_escaped_size(CALLER_ID_MAX)];
    ATA_LOG(4, "CID=%s", at_escape(number, shown, sizeof shown));
    return AtRuleResult::HANDLED;
}
