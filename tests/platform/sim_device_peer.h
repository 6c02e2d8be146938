// The simulator's side of one simulated device: a listening SOCK_SEQPACKET socket at a path
// under the root, the connection the device layer makes to it, the messages that arrive on it
// and the READ and STATE messages sent back.  Everything here is non-blocking, so a test that
// expects a message that was never sent fails instead of hanging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SimMessage {
    uint32_t kind = 0;
    uint32_t request = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;  // the message as it crossed the socket, header included
};

class SimDevicePeer {
  public:
    // Listens at `path` (its folders are made).  ok() tells whether that worked.
    explicit SimDevicePeer(const std::string &path);
    ~SimDevicePeer();
    SimDevicePeer(const SimDevicePeer &) = delete;
    SimDevicePeer &operator=(const SimDevicePeer &) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    const std::string &path() const { return path_; }

    // Takes the connection waiting to be accepted (the device layer's connect has completed
    // by then); it replaces the previous one.  False when none is waiting.
    bool accept_connection();
    bool connected() const { return connection_fd_ >= 0; }
    void close_connection();

    // The next message the device layer sent, or false when none is waiting.
    bool receive(SimMessage &out);
    // Every message waiting.
    std::vector<SimMessage> receive_all();

    bool send_read(const std::vector<uint8_t> &payload);
    bool send_state(uint32_t request, const std::vector<uint8_t> &payload);
    // One message of any kind, header written here in little-endian order.
    bool send_message(uint32_t kind, uint32_t request, const std::vector<uint8_t> &payload);
    // Bytes sent as they stand, for malformed messages.
    bool send_raw(const std::vector<uint8_t> &bytes);

  private:
    std::string path_;
    int listen_fd_ = -1;
    int connection_fd_ = -1;
};
