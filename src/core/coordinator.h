// The process-wide registry of telephone channels: 8 slots indexed by line.  The registry
// never creates or frees a channel.  Every scan runs over the slots in ascending order and
// skips free slots; broadcasts are synchronous.
#pragma once

#include "core/line_channel.h"

constexpr int MAX_CHANNELS = 8;

// Frees every slot.  Called once before any channel exists (and by tests for a fresh registry).
void coordinator_init();
// `index`, or -1 when `index` is outside 0 to 7 or the slot holds another channel.
int register_channel(int index, LineChannel *channel);
// 0, or -1 when `index` is outside 0 to 7 or the slot is already free.
int unregister_channel(int index);
// The slot's channel; null for a free slot or an index outside 0 to 7.
LineChannel *get_channel_by_id(int index);
// `login` of the first registered channel on `line`; 0 when there is none.
int get_login_state_by_line(int line);
// 1 (logging "channel%d login") when some registered channel is logged in, else 0.
int has_login_line();
// Delivers the event to the LED of every channel that has one; results are ignored.
void emit_event_to_all_leds(const char *name, const char *argument);
// Delivers the event to every channel whose line is not `except_line` (-1 reaches all).
void emit_event_to_all_channels(int except_line, const char *name, const char *argument);
// 0 as soon as a registered channel is off hook; otherwise 1.
int all_lines_idle();
