#include "gsm/at_parser.h"

#include <iterator>

#include "gsm/at_fields.h"
#include "gsm/at_log.h"
#include "gsm/at_rules.h"
#include "gsm/gsm_globals.h"
#include "gsm/serial_console.h"

// The rules, in the order they are tried; the first whose prefix matches takes the line.
const AtRule at_rules[] = {
    {"RING", rule_ring},
    {"GTM900", rule_model},
    {"SIMCOM", rule_model},
    {"+CGMM", rule_cgmm},
    {"NO CARRIER", rule_call_ended},
    {"NO ANSWER", rule_call_ended},
    {"BUSY", rule_call_ended},
    {"+CREG", rule_creg},
    {"+CSQ", rule_csq},
    {"+CPAS", rule_cpas},
    {"+CMT:", rule_sms_header},  // a body follows; "+CMTI" (message stored) is no header
    {"+CLIP", rule_clip},
    {"AT+IPR=9600", rule_speed_echo},
    {"AT+CBAND", rule_band_echo},
    {"+CLIR", rule_clir},
    {"+CSMINS", rule_csmins},
    {"+ESIMS", rule_esims},
    {"%TSIM", rule_tsim},
    {"", rule_awaited},  // any other line while a response is awaited
    {"+COPS", rule_current_operator},
};
const size_t at_rule_count = std::size(at_rules);

namespace {

void closing_steps(LineChannel *channel, const char *line) {
    GsmGlobals &g = gsm_globals();
    if (g.sms_body) {
        g.sms_body = false;
        if (g.peers.sms_received != nullptr) g.peers.sms_received(channel, line);
    }
    emit_event_to_gsm("GSMHeartBeat", nullptr);
}

}  // namespace

void parse_tty_info(LineChannel *channel, char *line) {
    if (line == nullptr) return;
    at_debug_log(line);
    tty_restart_silence_timer(channel);
    for (const AtRule &rule : at_rules) {
        if (!at_prefix(line, rule.prefix)) continue;
        const AtRuleResult result = rule.handler(channel, line);
        if (result == AtRuleResult::PASS) continue;
        if (result == AtRuleResult::END) return;
        break;
    }
    closing_steps(channel, line);
}
