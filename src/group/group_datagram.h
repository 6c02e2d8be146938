// Receiving and sending the group's datagrams.  For the group server and client a datagram is
// a whole message: the reader never takes a following datagram as the rest of one, and a
// datagram that is not a whole, well-formed message is dropped and counted.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

#include "group/ui_message.h"

// Receives one datagram from `fd` into conn's cleared buffer, with its source, and points the
// connection at it.  A receive that finds no data yet is tried again at most 5 more times.
// Returns the octets received (0 for an empty datagram), or -1 after "SYS ERROR: %m".  A
// datagram longer than the buffer is received cut and reported as longer than the buffer.
int receive_group_datagram(UiConnection *conn, int fd, sockaddr_in *source, socklen_t *length);

// Parses the datagram that receive_group_datagram left in `conn` (`received` octets).  1 for a
// message to act on (its body, if any, released by the caller); 0 for nothing to act on: an
// empty message, or a malformed one, dropped with a log line and counted (group_state()).
int read_group_message(UiConnection *conn, int received, UiMessage *msg);

// The two messages of the group ("Discovery" also for its answer).
constexpr char GROUP_DISCOVERY[] = "Discovery";
constexpr char GROUP_KEEP_ALIVE[] = "KeepAlive";

// Whether the message's type begins with the first 9 characters of `type`, letter case
// ignored ("discoveryX" is a Discovery).
bool group_message_is(const UiMessage *msg, const char *type);

// Stops watching a socket of the group and closes it (nothing for -1).
void close_group_socket(int fd);

// The buffer of the messages that the server and the client send.
constexpr size_t GROUP_MESSAGE_ROOM = 128;

// Builds the message `name` with `attributes` into `message`.  Its length, or -1 with a log
// line when it does not fit: such a message is not sent.
int build_group_message(char (&message)[GROUP_MESSAGE_ROOM], const char *name,
                        const char *attributes);
