// The GSM module as the rest of the daemon sees it: one module for the whole process, reached
// through one serial port and driven with AT commands from one queue.
//
// The first gsm_init opens the port, creates THE module and binds it to the channel it was
// given (the first channel): that channel receives the module's own reports to the VoIP
// agent ("HWF", "HWS").  Call events ("GSMIncoming", "GSMIdle", "GSMInCalling", "GSMInUsed",
// "GSMDropCall") go to the channel whose call the module carries (gsm_set_call_channel), and
// to the first channel while it carries none.  Events reach a channel through its state
// machine (ata_emit_event on LineChannel::sm).
#pragma once

#include <cstdint>

#include "core/line_channel.h"

struct GsmModule;  // the full record: gsm/gsm_module.h

// Creates the module on the first call (port opened, power-up started, supervision timers
// running) and returns it; later calls return the same module and create nothing.  Null when
// memory for the module cannot be had ("SYS ERROR: %m").
GsmModule *gsm_init(LineChannel *channel);

// Delivers an event to the module's state machine: the handler's result, or -1 when there is
// no module or its current state does not bind the event.
int emit_event_to_gsm(const char *name, const char *argument);

// Appends a command to the module's queue; it is written after the commands before it, and
// the queue waits `interval_ms` after writing it (a negative pause means 1000 ms).  With
// `wait_msg`, no further command is written until a line beginning with `wait_msg` has been
// handled, an error result arrived, or 60 s passed.  0, or -1 (null text, no module, no
// memory).
int gsm_push_cmd(const char *text, int interval_ms);
int gsm_push_cmd2(const char *text, int interval_ms, const char *wait_msg);

// What a queued command belongs to.  Commands leave in queue order whatever their kind; the
// kind says which ones a call's end takes away and which ones are bounded.
enum class AtKind : uint8_t {
    OTHER,     // supervision, settings, SMS, "ATH"
    CALL,      // the call in hand: "ATA", "ATD%s;", its "AT+CPAS" polls; dropped at its end
    KEY_TONE,  // a key tone of the call in hand, "AT+VTS=%c": dropped at its end, bounded
    HANG_UP,   // "ATH" of a call being ended: until it is written, the call still rings
    FORWARD,   // the group server's "AT+CCFC": one waits at most, a later one takes its place
    CONTROL,   // an AT command from the control pipe
};
constexpr int AT_KIND_COUNT = 6;
// Each kind has a bound on the commands of it that wait in the queue, so that no outside
// source (the agent's keys, the control pipe, the group's reports, a flood of calls) can fill
// the queue and hold the module from the others; a command beyond its kind's bound is
// dropped, with one log line for each run of dropped ones.
constexpr int AT_KEY_TONES_MAX = 32;
constexpr int AT_CONTROL_MAX = 8;
constexpr int AT_HANG_UPS_MAX = 8;
constexpr int AT_OTHER_MAX = 256;  // the module's own need fewer than 20; SMS has its own queue
constexpr int AT_CALL_MAX = 64;
// gsm_push_cmd for a command of `kind`; -1 also for a command beyond its kind's bound.
int gsm_push_cmd_kind(AtKind kind, const char *text, int interval_ms);
// The first queued command of `kind` takes `text` and `interval_ms` in its place in the queue
// (the later decision replaces the one still waiting); with none queued, gsm_push_cmd_kind.
// 0, or -1 as gsm_push_cmd_kind.
int gsm_replace_cmd_kind(AtKind kind, const char *text, int interval_ms);
// The call in hand is over: its queued commands (CALL and KEY_TONE) are dropped; every other
// command keeps its place.
void gsm_drop_call_commands();
// The queued commands of `kind` are dropped; every other command keeps its place.
void gsm_drop_cmds_of_kind(AtKind kind);
// A hang-up waits in the queue: a ring now belongs to the call being hung up.
bool gsm_hang_up_pending();

GsmModule *gsm_current();      // the process-wide `gsm`, or null
const char *gsm_state_name();  // the module's current state name, or null
int gsm_login_state();         // -1 nothing known since power-up, 0 not registered, 1 registered
void gsm_set_debug(int on);    // AT traffic logged at level 4 ("GSM_DEBUG" on the control pipe)
int gsm_queue_length();        // commands waiting in the queue (0 without a module)
// Before the process ends: when the module carries, rings with or dials a call, or
// `call_seen` (a channel had one), the queue is emptied (nothing queued outlives the process),
// "ATH" is written at once and the module goes idle.  True when "ATH" was written.
bool gsm_hang_up_for_exit(bool call_seen);

// A number "ATD%s;" may carry: digits, '*' and '#', with one optional leading '+', at least
// one dialling character, and short enough for the 127-character command.
bool gsm_dial_number_ok(const char *number);
// A key "AT+VTS=%c" may carry: 0-9, '*', '#', A-D.
bool gsm_key_tone_ok(char key);

// The channel whose call the module carries: a channel sets itself when it starts a call
// over GSM (before it queues its first "AT+CPAS") and the module lets go when the call ends
// (or when the channel sets null, which drops the call's queued commands too).  -1, and nothing
// changed, when another channel's call is still up (the module is not idle).
int gsm_set_call_channel(LineChannel *channel);
// The channel that receives call events: the carrying one, else the first channel.
LineChannel *gsm_call_channel();

// Calls upward, plugged in by the daemon; a null function is skipped.
struct GsmPeers {
    int (*send_to_agent)(LineChannel *channel, const char *text, int len);  // unix_write
    int (*disable_in)();                  // admission: non-zero refuses incoming calls
    void (*set_gain)(const char *model);  // runs /usr/bin/set_gain
    void (*reset_cli_cf)();               // group server
    void (*sms_received)(LineChannel *channel, const char *pdu_line);  // SMS decodes it
    void (*report_sms_sending_state)(int failed);                      // SMS server client
};
void gsm_set_peers(const GsmPeers &peers);

// Closes the port, drops the module and every timer of the subsystem: fresh state.  Call it
// before the event loop that made those timers is replaced.
void gsm_reset_for_tests();
