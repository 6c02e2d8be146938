// The link of one channel to the VoIP agent: a pair of Unix datagram sockets per line.
//
// The daemon binds "/tmp/.ippui%d" (the channel's line); the agent binds "/tmp/.ippui_cli%d".
// Both paths lie under the root.  Messages carry no line number: the socket pair identifies
// the line.  Each message is one text followed by a line feed.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>

struct FxoChannel;

constexpr const char *AGENT_SOCKET_FORMAT = "/tmp/.ippui%d";
constexpr const char *AGENT_PEER_FORMAT = "/tmp/.ippui_cli%d";
// The datagram buffer of both ends: an inbound datagram of more octets is dropped, and an
// outbound text longer than AGENT_TEXT_MAX (its line feed and a terminator must fit) is
// refused whole.
constexpr size_t AGENT_DATAGRAM_SIZE = 1024;
constexpr size_t AGENT_TEXT_MAX = AGENT_DATAGRAM_SIZE - 2;
// EAGAIN from a receive or a send is tried again at once, at most this many more times.
constexpr int AGENT_EAGAIN_RETRIES = 5;
// The mode of the socket file after bind: only the daemon's own user reaches it.
constexpr unsigned AGENT_SOCKET_MODE = 0600;

struct IppCallback {
    FxoChannel *channel;  // the owning channel
    sockaddr_un peer;     // the agent's socket of this line, "/tmp/.ippui_cli%d" under the root
    int peer_len;         // sizeof(sockaddr_un), passed with peer to sendto
    int sock;             // the channel's own socket, bound to "/tmp/.ippui%d" under the root
};

// Creates the channel's link: a bound, registered socket at `path` (a fixed path such as
// "/tmp/.ippui0", resolved under the root) and the agent's address for the channel's line;
// sets the channel's `link`.  Null when the socket cannot be made, and then nothing is left:
// no socket, no registration, no socket file.
IppCallback *callback_create(FxoChannel *channel, const char *path);

// Creates and binds the socket at `path` (under the root), makes its file AGENT_SOCKET_MODE
// and registers it for input.  The socket, or -1 (logged "FAILED" at level 2).
int ipp_callback_init(IppCallback *record, const char *path);

// Binds `sock` (a new AF_UNIX datagram socket when negative) to `path`, a path already
// resolved under the root, after removing any file there.  The socket, or -1 ("SYS ERROR").
int unix_datagram_sock_create(int sock, const char *path);

// Fills `peer` and `peer_len` with the agent's address of `line`.  0, or -1 when the path
// under the root does not fit a Unix socket address (logged).
int set_default_path(IppCallback *record, int line);

// Closes the link's socket, drops its registration and removes its socket file; the record
// is released.  The channel's `link` is cleared.
void callback_release(IppCallback *record);

// Removes the socket files of every link that exists (the daemon's end).
void remove_agent_socket_files();
