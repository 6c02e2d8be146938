// The daemon's status file: the values that change too often for the configuration store
// (the call state of every line, its hook, the AT queue, the group and SMS server links).
//
// The store keeps the slow values (STATUS_LINE%d, GSM_STATUS, GSM_SIGNAL, GSM_SIM,
// GSM_CUR_OPER, GSM_MODULE, WD_TIMER), which are written only when they change.  The status
// file lives in RAM ("/tmp" is a RAM file system on the board): the daemon replaces it whole
// (daemon/ram_file.h: written to a file of its own beside it, then renamed over it), only when a value changed, and at most once a second.  The first file is
// written at the first turn of the daemon's event loop, after its start-up.  It is removed when
// the daemon ends cleanly; a file whose pid is no running process was left by a daemon that
// did not.
//
// The text: one "key=value" per line, in this order (values never hold a line feed):
//   pid=N                  the daemon's process
//   lines=N                channels made (lines 0 to N-1, unless one could not be made)
//   lineL.state=NAME       line L's call state ("FXO IDLE STATE", ...); lines with no
//   lineL.hook=0|1         channel are left out; hook: the line's hook state (1 off hook),
//   lineL.agent=0|1        agent: 1 after "hd" was sent to the VoIP agent, login: 1 while
//   lineL.login=0|1        the line is registered with the VoIP server, ringing: 1 from the
//   lineL.ringing=0|1      module's "RING" until the call is taken further
//   gsm.state=NAME         the module's state, empty without a module
//   gsm.login=-1|0|1       -1 nothing known since power-up, 0 not registered, 1 registered
//   gsm.queue=N            AT commands waiting in the queue
//   group.mode=off|server|client
//   group.members=N        server: members alive
//   group.forwarded=NUMBER server: the member number the line is forwarded to, or empty
//   group.server=ADDR:PORT client: the group server in use, empty while none is known
//   sms.server=ADDR:PORT   the SMS server the client registers with, empty without a client
//   sms.sends=N            the server's messages being sent
//   sms.busy=0|1           one of them is at the module now
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char *STATUS_FILE_PATH = "/tmp/ata.status";
// The status file is never longer than this.
constexpr size_t STATUS_FILE_MAX = 4096;
// Two writes of the file are at least this far apart.
constexpr uint64_t STATUS_FILE_MIN_INTERVAL_MS = 1000;
