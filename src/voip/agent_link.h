// The messages exchanged with the VoIP agent.
//
// Inbound: each line of a datagram (or a whole "MSG" datagram) is handled for the channel of
// the socket it arrived on.  Lines that begin with a code of COMMAND become the code's event
// for the channel's state machine, with the rest of the line as argument; "SVRD", "RSIP",
// "DTMF", "PDIAL", "MSG" and "display" are handled here; anything else is ignored.
//
// Outbound: unix_write sends one text per datagram, followed by a line feed.
#pragma once

#include <cstddef>

#include "core/line_channel.h"

struct FxoChannel;

// One row of COMMAND: a line beginning with `code` (compared over `length` characters, case
// sensitive) is delivered as `event`.
struct IppCommand {
    const char *code;
    int length;
    const char *event;
};

// The inbound codes in the order they are tried (first match wins), ended by a null code.
extern const IppCommand COMMAND[];

constexpr const char *IPPINFO_IDLE_EVENT = "IPPINFO_IDLE";

// Input callback of a channel's socket (context: its IppCallback).
void ipp_info_callback(void *context, int events, int fd);

// Handles one received datagram of `length` octets (at most AGENT_DATAGRAM_SIZE) for the
// channel: a "MSG" datagram whole, any other cut into lines.
void handle_agent_datagram(FxoChannel *channel, const char *bytes, size_t length);

// Handles one inbound text for the channel.  `text` is stripped of white space in place.
void process_ipp_info(FxoChannel *channel, char *text);

// The line registered with the VoIP server, and the registration lost.  With `emit_idle`
// the channel is also told "IPPINFO_IDLE" (the agent's "RSIP"; a failed send passes 0).
void handle_SVRD_info(FxoChannel *channel);
void handle_RSIP_info(FxoChannel *channel, int emit_idle);

// The number of a "PDIAL" message, held in `number` (a buffer of `size` octets): white space
// before it is skipped and the line's PSTN dial plan is applied to it in place.  A pointer
// into `number`.
char *get_pdial_num(FxoChannel *channel, char *number, size_t size);

// Sends `len` characters of `text` and a line feed to the channel's agent socket.  "hd" and
// "hu" also set the channel's `voip_offhook`.  The bytes sent, or -1: a text longer than
// AGENT_TEXT_MAX is refused whole; a send still refused for lack of room after the retries
// drops the message; any other failure (the agent's socket is gone) marks the line logged
// out and, when it was logged in, ends the agent process ("mg").
int unix_write(LineChannel *channel, const char *text, int len);
