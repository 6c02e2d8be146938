// The process-wide values of the GSM subsystem, kept in one record so that a test can make
// them fresh (gsm_reset_for_tests).
#pragma once

#include <cstdint>

#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "gsm/line_assembly.h"
#include "platform/event_loop.h"

struct GsmGlobals {
    // Serial console.
    int tty_fd;                // the open port, or -1
    LineChannel *tty_context;  // the first channel: context of every parsed line
    LineAssembler assembler;
    TimerHandle tty_timer;  // 60000 ms serial silence; null until the first line
    int gsm_debug;
    uint64_t bytes_read;     // from the port, since tty_init opened it (reopens go on counting)
    uint64_t bytes_written;  // to the port, likewise

    // The module and its supervision.
    GsmModule *gsm;
    int gsm_login;
    // The registration last published (GSM_STATUS, HWS/HWF): true after "LOGIN" and "HWS".
    // A ring or a call's end sets gsm_login to 1 without publishing it, so the next
    // registered "+CREG" publishes it then.
    bool login_published;
    int sms_mode_set;
    TimerHandle gsm_state_timer;  // 1500 ms "+CPAS" poll during a call
    TimerHandle bps_timer;        // 10000 ms speed command until its echo
    TimerHandle band_timer;       // 10000 ms band command until its echo
    TimerHandle clir_timer;       // caller-ID restriction check
    int info_toggle;              // alternates "AT+CREG?" and "AT+CSQ" in the status poll

    // Response parser.
    bool sms_body;              // the next line is the body of a received SMS
    LineChannel *call_channel;  // the channel whose call the module carries, or null
    // The module reported that its call ended ("NO CARRIER", "+CPAS: 0") since the last call
    // began: a ring now is a new call's, not the ring of a call whose hang-up is queued.
    bool call_ended_at_module = false;

    GsmPeers peers;
};

GsmGlobals &gsm_globals();

// Helpers on the peers: each skips a missing function.
void gsm_send_to_agent(LineChannel *channel, const char *text);
// The send's result to the SMS server client (`failed` 1 or 0).
void gsm_report_sms_sending_state(int failed);
// The group server forgets its members' call-forward marks.
void gsm_reset_cli_cf();
// Sends `name` to the channel that receives call events (gsm_call_channel), when there is one.
void gsm_emit_to_call_channel(const char *name);
