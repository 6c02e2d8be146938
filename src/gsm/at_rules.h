// The handlers of the parser's rules (at_parser.cpp lists them in their order).
#pragma once

#include "gsm/at_parser.h"

AtRuleResult rule_ring(LineChannel *channel, char *line);
AtRuleResult rule_model(LineChannel *channel, char *line);
AtRuleResult rule_cgmm(LineChannel *channel, char *line);
// Serves "NO CARRIER", "NO ANSWER" and "BUSY" without telling them apart.
AtRuleResult rule_call_ended(LineChannel *channel, char *line);
AtRuleResult rule_creg(LineChannel *channel, char *line);
AtRuleResult rule_csq(LineChannel *channel, char *line);
AtRuleResult rule_cpas(LineChannel *channel, char *line);
// Only sets sms_body and returns END, so the header skips the closing steps; the next line that
// reaches them is handed on as the body.
AtRuleResult rule_sms_header(LineChannel *channel, char *line);
AtRuleResult rule_clip(LineChannel *channel, char *line);
AtRuleResult rule_speed_echo(LineChannel *channel, char *line);
AtRuleResult rule_band_echo(LineChannel *channel, char *line);
AtRuleResult rule_clir(LineChannel *channel, char *line);
AtRuleResult rule_csmins(LineChannel *channel, char *line);
AtRuleResult rule_esims(LineChannel *channel, char *line);
AtRuleResult rule_tsim(LineChannel *channel, char *line);
// Its empty prefix matches every line, so it must PASS when nothing is awaited, or
// rule_current_operator after it would never run.
AtRuleResult rule_awaited(LineChannel *channel, char *line);
AtRuleResult rule_current_operator(LineChannel *channel, char *line);
