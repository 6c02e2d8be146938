// The two dial plans of each line, built from the configuration each time they are needed
// (line counts from 0; the configuration keys count lines from 1).
//
// The VoIP plan matches what a GSM caller dials towards the VoIP side: "*xx:star_cmd|"
// followed by L%d_V_DIGIT_MAP.  The PSTN plan matches what a VoIP caller (or the VoIP agent)
// gives to dial on GSM: L%d_P_DIGIT_MAP, then in an H.323 set-up the default rules that strip
// the gateway's own numbers and prefixes.  Configured texts that do not fit are cut after
// their last whole rule, with one "FAILED" line.
#pragma once

#include "dialplan/dial_limits.h"

void get_voip_dial_plan(int line, char (&out)[DIAL_PLAN_SIZE]);
void get_pstn_dial_plan(int line, char (&out)[DIAL_PLAN_SIZE]);
// The default H.323 rules: for each configured number or prefix n the rule "n:-n|".  Rules
// that do not fit 127 characters are cut after the last whole rule, with one "FAILED" line.
void get_default_dial_plan(int line, char (&out)[DIAL_DEFAULT_RULES_SIZE]);
