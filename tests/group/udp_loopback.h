// Two UDP sockets on 127.0.0.1, each bound to a port of the system's choice: a sender
// connected to a receiver.  The receiver plays the owner of a UiConnection: it takes one
// datagram into the connection's buffer as the group server and client do.
#pragma once

#include <string>

#include "group/ui_message.h"

class UdpLoopback {
  public:
    UdpLoopback();
    ~UdpLoopback();
    UdpLoopback(const UdpLoopback &) = delete;
    UdpLoopback &operator=(const UdpLoopback &) = delete;

    int receiver() const { return receiver_; }
    // Sends one datagram to the receiver.
    void send(const std::string &datagram) const;
    // Clears conn's buffer, receives one datagram of at most 512 octets into it (waiting for
    // it) and points the connection at it; returns the octets received.
    int receive(UiConnection *conn) const;
    // True once a datagram waits at the receiver (waiting for it to arrive).
    bool datagram_waiting() const;

  private:
    int receiver_ = -1;
    int sender_ = -1;
};
