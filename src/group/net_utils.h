// Socket helpers of group mode: the UDP socket of the server and of each client, and the
// server address text of the client's configuration.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

// An IPv4 UDP socket with address reuse, bound to `port` on all local addresses; -1 on
// failure ("SYS ERROR: %m", the socket closed).
int socket_init(uint16_t port);

// Parses "a.b.c.d" or "a.b.c.d:port" (one leading white-space character skipped) into an IPv4
// socket address in network order, port 0 when none is given.  Anything after the fourth
// number other than ":" ends the text.  0, or -1 for a missing number or dot, a number out of
// range (0 to 255, the port 0 to 65535), or `length` below the size of the address.
int sock_aton(const char *text, sockaddr_in *address, socklen_t length);
