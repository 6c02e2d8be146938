// The simulator's end of one simulated audio device: a listening SOCK_SEQPACKET socket at a
// path under the root, and every connection the device layer makes to it (one per open).
// Nothing here blocks.  Messages carry the 8-byte header of two 32-bit little-endian words
// (kind, request) of the simulated-device protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SimAudioPort {
  public:
    // Called for each message that arrives, with the connection it came on.
    using MessageHandler = std::function<void(int connection, uint32_t kind, uint32_t request,
                                              const uint8_t *payload, size_t size)>;
    // Called when a connection is accepted and when it ends.
    using ConnectionHandler = std::function<void(int connection, bool open)>;

    // Listens at `path` (its folders are made).  ok() tells whether that worked.
    SimAudioPort(const std::string &path, MessageHandler on_message,
                 ConnectionHandler on_connection);
    ~SimAudioPort();
    SimAudioPort(const SimAudioPort &) = delete;
    SimAudioPort &operator=(const SimAudioPort &) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    const std::string &path() const { return path_; }

    // Accepts the waiting connections and takes every waiting message.
    void serve();
    // Serves the port from the event loop (the listening socket and each connection), so
    // that the simulator keeps up by itself; undone by the destructor.
    void watch_on_loop();

    // Sends one message on `connection`; false when it could not be sent now.
    bool send(int connection, uint32_t kind, uint32_t request, const uint8_t *payload, size_t size);
    const std::vector<int> &connections() const { return connections_; }
    // Stops (or starts again) taking messages: the device's buffer then fills up.
    void set_held(bool held);

  private:
    void accept_waiting();
    // Takes the messages waiting on `connection`; false once it has ended.
    bool drain(int connection);
    void end_connection(int connection);
    void watch(int fd);

    std::string path_;
    int listen_fd_ = -1;
    std::vector<int> connections_;
    MessageHandler on_message_;
    ConnectionHandler on_connection_;
    bool on_loop_ = false;
    bool held_ = false;
};
