// The AT command queue of the module: one command written per step of `send_timer`, with
// the pause each command asks for, and at most one command whose response is awaited.
#pragma once

#include "gsm/gsm_module.h"

constexpr int AT_DEFAULT_PAUSE_MS = 1000;  // a negative pause, and the idle step
constexpr int AT_WAIT_LIMIT_MS = 60000;    // longest wait for an awaited response
constexpr const char *AT_CMGS_PREFIX = "AT+CMGS";

// A command record with copies of `text` and `wait_msg` (a negative interval becomes 1000),
// or null ("SYS ERROR: %m") when memory cannot be had or `text` is null.
AtCommand *cmd_create(const char *text, int interval, const char *wait_msg);
void cmd_destory(AtCommand *cmd);

// Callback of send_timer: the next queue step.
void gsm_send_cmd(void *module);
// Callback of wait_timer: ends a wait that got no answer.
void cmd_no_response(void *module);
// Ends the current wait (the awaited response has been handled).
void release_wait_msg(GsmModule *module);
// The commands of `kind` waiting in the queue.
int at_queue_count(const GsmModule *module, AtKind kind);
// True when a command with exactly this text waits in the queue.
bool at_queue_holds(const GsmModule *module, const char *text);
// Releases every queued command.
void at_queue_clear(GsmModule *module);
