// The daemon's status file: the values that change too often for the configuration store
// (the call of every line, the module's state, the group and SMS server links, counters).
//
// The store keeps the slow values (STATUS_LINE%d, GSM_STATUS, GSM_SIGNAL, GSM_SIM,
// GSM_CUR_OPER, GSM_OPER%d, GSM_OPER_CODE%d, GSM_MODULE, WD_TIMER), which are written only
// when they change.  The status file lives in RAM ("/tmp" is a RAM file system on the board):
// the daemon replaces it whole (daemon/ram_file.h: written to a file of its own beside it,
// then renamed over it), only when a value a reader needs changed, and at most once a second.
// The first file is written at the first turn of the daemon's event loop, after its start-up.
// It is removed when the daemon ends cleanly; a file whose pid is no running process was left
// by a daemon that did not.
//
// The text: one "key=value" per line, in this order (values never hold a line feed; times
// are seconds since 1970, 0 for never):
//   pid=N                     the daemon's process
//   started=T                 when it started
//   lines=N                   channels made (lines 0 to N-1, unless one could not be made)
// for each line L that has a channel:
//   lineL.state=WORDS         the call state in words (daemon/state_words.h)
//   lineL.machine=NAME        the call state machine's state ("FXO IDLE STATE", ...)
//   lineL.hook=0|1            the line's hook state (1 off hook)
//   lineL.agent=0|1           1 after "hd" was sent to the VoIP agent, 0 after "hu"
//   lineL.login=0|1           1 while the line is registered with the VoIP server
//   lineL.ringing=0|1         1 from the module's "RING" until the call is taken further
//   lineL.since=T             the call in progress began, or the last one ended (or start)
//   lineL.direction=DIR       the call in progress: gsm-to-voip, voip-to-gsm; empty: none
//   lineL.gsm_number=NUMBER   its GSM side (caller, or the number dialled), empty if unknown
//   lineL.voip_number=NUMBER  its VoIP side (caller, or the number dialled)
//   lineL.last_end=OUTCOME    how the last call ended (daemon/call_record.h), empty: none yet
//   lineL.last_reason=TEXT    the same in words
// then:
//   gsm.port=0|1              the serial port is open
//   gsm.present=0|1           the module sent something since the port was opened
//   gsm.state=WORDS           no module, starting, restarting, registered, searching,
//                             not registered
//   gsm.machine=NAME          the module's state machine's state, empty without a module
//   gsm.login=-1|0|1          -1 nothing known since power-up, 0 not registered, 1 registered
//   gsm.started=T             the module's last power-up began
//   gsm.restarts=N            power-ups after the first
//   group.mode=off|server|client
//   group.members=N           server: members alive, then for each member K from 0:
//   group.memberK.number=NUMBER
//   group.memberK.state=N     0 idle, 1 in use, other values as the member reported
//   group.memberK.forward=0|1 the server's line is forwarded to this member
//   group.forwarded=NUMBER    server: the member number the line is forwarded to, or empty
//   group.server=ADDR:PORT    client: the group server in use, empty while none is known
//   sms.server=ADDR:PORT      the SMS server the client registers with, empty without client
//   sms.heard=0|1             the server has sent the client a datagram (it is registered)
//   sms.sends=N               the server's messages being sent
//   sms.busy=0|1              one of them is at the module now
//   count.calls.OUTCOME=N     calls ended so, since the start, one line per outcome
//   count.sms.received=N      SMS received from the module
//   count.sms.sent=N          SMS the module sent (its "+CMGS" results)
//   count.sms.failed=N        SMS the module could not send
//   count.refused.strangers=N datagrams dropped for their sender (agent sockets, SMS server)
//   count.refused.malformed=N group datagrams dropped as no whole message
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char *STATUS_FILE_PATH = "/tmp/ata.status";
// The status file is never longer than this.
constexpr size_t STATUS_FILE_MAX = 8192;
// Two writes of the file are at least this far apart.
constexpr uint64_t STATUS_FILE_MIN_INTERVAL_MS = 1000;
