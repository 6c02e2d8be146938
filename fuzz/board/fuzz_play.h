// Plays the records of an input (fuzz_records.h) on a running FuzzDaemon: each record is one
// outside input or a step of time.  A target names the kinds it plays; a record's kind octet
// picks one of them (modulo their number), so that every octet means something.
//
//   MODULE_BYTES  the data as the module's output on the serial port
//   MODULE_EVENT  the module's network does something (argument: what; data: a number):
//                 a call rings, the dialled party answers, hangs up or is busy, the network
//                 is lost or found, the module falls silent or speaks, the next SMS fails
//                 (or succeeds again), the module stops echoing (or echoes again)
//   AGENT         a datagram of the agent to the line of the argument (bit 3: from a
//                 stranger's socket)
//   DSP_RECORD    a read of the DSP control device of the argument's line (key records)
//   AUDIO_FRAME   a read of "/dev/vpdsp1" (audio frames of the DTMF detector)
//   PIPE          a write into the control pipe
//   SMS_PDU       a received SMS: "+CMT: ,N" and the data in hexadecimal (argument bit 0:
//                 the data as the PDU line's text itself)
//   SMS_SERVER    a datagram to the SMS server client (argument bit 0: from a stranger)
//   GROUP         a datagram to the group server (argument bit 0: to the client of line 0)
//   ADVANCE       time moves on: argument below 128 in tens of milliseconds, else in seconds
//                 (argument - 128)
//
// An input moves time on by at most FUZZ_TIME_LIMIT_MS in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fuzz_daemon.h"

enum class FuzzInput : uint8_t {
    MODULE_BYTES,
    MODULE_EVENT,
    AGENT,
    DSP_RECORD,
    AUDIO_FRAME,
    PIPE,
    SMS_PDU,
    SMS_SERVER,
    GROUP,
    ADVANCE,
};

constexpr uint64_t FUZZ_TIME_LIMIT_MS = 180000;

void fuzz_play(FuzzDaemon &daemon, const uint8_t *data, size_t size,
               std::initializer_list<FuzzInput> inputs);

// After the records: the calls come to an end by themselves (15 s of time), and what the
// daemon holds is checked: every channel's texts terminated inside their buffers, the AT
// queue bounded.  A broken check traps.
void fuzz_finish(FuzzDaemon &daemon);

// The whole of a call-carrying target: the input's first three octets choose the settings
// and the module (fuzz_settings.h), the daemon starts with `lines` lines, the module comes up and
// line 0 is logged in, then the rest of the input is played with `inputs` and finished.
int fuzz_run_calls(const uint8_t *data, size_t size, std::initializer_list<FuzzInput> inputs,
                   int lines = 1, bool sms_server = false);
