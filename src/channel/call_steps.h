// Steps that the states of both call directions share: admitting a caller, collecting keys,
// building the plan a complete number is rewritten with, and handing a number to the GSM
// module.
#pragma once

#include "channel/fxo_record.h"
#include "dialplan/dial_limits.h"

// What the admission of a caller decides.
enum class Admission {
    ADMIT,     // the call goes on
    PASSWORD,  // the caller is asked for the password first
    REFUSE,    // the call is refused
};

// The decision for a caller under `mode` (AuthMode: none, password, trusted list, either),
// whether the caller is on the line's trusted list, and whether a password is configured:
//   password mode with a password          PASSWORD
//   trusted-list mode                      ADMIT when trusted, else REFUSE
//   password-or-trusted-list mode          ADMIT when trusted, else PASSWORD when there is a
//                                          password, else REFUSE
//   anything else (no check; password mode without a password)   ADMIT
Admission admission_decision(int mode, bool trusted, bool has_password);

// Appends the key of a key event (its first character) to the channel's digits while they
// hold fewer than 127 characters; further keys are dropped.
void append_key(FxoChannel *channel, const char *argument);

// The plan a complete number is rewritten with: the loaded digit map before the line's VoIP
// plan (`to_voip` 1) or PSTN plan (0) when the map is in use, else the line's plan alone.
void build_rewrite_plan(int line, int to_voip, char (&plan)[DIGIT_MAP_SIZE]);

// True for a supplementary-service code of the GSM network: a number that starts with "*" or
// "#" and ends with "#" ("**21*0900666#;" would have the network forward the gateway's SIM).
bool is_service_code(const char *number);
// True when the setting L<line+1>_ALLOW_SERVICE_CODES is "1" (absent: not allowed).
bool service_codes_allowed(int line);

// Dials `number` over GSM ("GSMDial") and enters "FXO CALLING STATE" with no timeout.  Every
// number from the VoIP side comes here; a service code is refused unless the line allows
// them (the refusal is logged and the call ends on both sides, as for a number the module
// cannot dial).  A
// number the module cannot dial (gsm_dial_number_ok) is not handed over, and a module that
// does not take it (not idle) dials nothing: the refusal is logged and the call ends on both
// sides (fxo_drop_call).  0, or -1 for a refused number.
int dial_on_gsm(FxoChannel *channel, const char *number);

// Lets go of the GSM module when the channel holds it: its call is over, however it ended.
void release_gsm_module(FxoChannel *channel);
