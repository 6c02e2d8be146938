// The control pipe "/etc/ipin" (under the root): the board's other programs write lines into
// it to report network and cable events, inject AT commands and ask for debug output.
//
//   "NETDOWN..." / "UNPLUG..."  every line counts as logged out and its network as down
//   "PLUG..."                    the cable is back
//   "AT..." (any case)           the whole line is queued as an AT command
//   "GSM_DEBUG"                  AT traffic is logged from now on
//   "STATE"                      the state names of line 0 and of the GSM module are logged
#pragma once

#include <cstddef>

constexpr const char *CONTROL_PIPE_PATH = "/etc/ipin";
constexpr size_t CONTROL_READ_SIZE = 1024;
// The mode of the pipe when the daemon has to create it.
constexpr unsigned CONTROL_PIPE_MODE = 0600;
// AT commands from the pipe are queued with this pause.
constexpr int CONTROL_AT_INTERVAL_MS = 2000;

// Opens the pipe for reading, creating it when it is absent; keeps a writing end open so that
// the pipe never reports end of file; registers it for input.  0, or -1 when the path cannot
// be made a pipe or is something else than a pipe (logged).
int ipin_callback_init();

// Input callback of the pipe.
void ipin_info_callback(void *context, int events, int fd);

// Handles `length` octets read from the pipe: cut into lines, each to process_ipin_info.
void handle_control_input(const char *bytes, size_t length);

// Handles one control line (nothing is stripped).
void process_ipin_info(const char *line);
