// The serial port of the GSM module, "/dev/ttyS0": opened once for the process, set to raw
// 9600 baud 8N1, its input assembled into lines for the response parser, and watched for
// silence.
#pragma once

#include <cstddef>

#include "core/line_channel.h"

constexpr const char *TTY_PATH = "/dev/ttyS0";
constexpr size_t TTY_READ_SIZE = 512;
constexpr size_t TTY_WRITE_MAX = 1024;  // one outgoing line, CR LF included
constexpr int TTY_SILENCE_MS = 60000;

// Opens and configures the port and watches it with `channel` as the context of every line.
// The descriptor; 0 when the port was already open; -1 when it cannot be opened (perror-style
// "open /dev/ttyS0").
int tty_init(LineChannel *channel);
// Closes the port and opens it again with its settings and the same context (a module
// restart: the device may have gone away and come back).  The descriptor, or -1 when the
// port cannot be opened (perror-style "open /dev/ttyS0") or was never opened.
int tty_reopen();
// Applies the line settings with `speed` (a termios speed code) and empties the pending text.
void set_tty_bps(unsigned speed);
// Input callback of the port.  A hang-up or a lasting read error (the device went away) closes
// the port and restarts the module ("GSMDiscnt"), whose restart opens it again.
void tty_callback(void *context, int events, int fd);
// Bytes read from the port: assembles them and hands every completed line to the parser.
void tty_feed(LineChannel *context, const char *bytes, size_t size);
// Writes `text` and CR LF; the bytes written, or 0 for a null or empty text.
int gsm_write(const char *text);
// Callback of the silence timer: the module is declared silent ("GSMDiscnt").
void gsm_no_response(void *context);
// Restarts the silence timer (creating it on the first line).
void tty_restart_silence_timer(LineChannel *context);
// 1 when NO_CARRIER_REBOOT is "1".
int no_carrier_in_waiting_answer_reboot();
// Closes the port and forgets the silence timer.
void tty_close();
