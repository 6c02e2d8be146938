// The simulator's side of a simulated device: a listening SOCK_SEQPACKET socket at a path under
// the root, served by the device layer's protocol (an 8-byte header of two 32-bit
// little-endian words, kind and request, then the payload).
//
// It accepts connections, takes every message that arrives (IOCTL and WRITE from the daemon)
// into a log with the loop's time at which it was taken, and sends READ and STATE messages back.
// Everything is non-blocking, so a test that expects a message that was never sent fails
// instead of hanging.
//
// Two ways to serve: by hand (a test calls accept_connection and receive), or on the event
// loop (register_sock), where connections are accepted and messages taken as they come; a
// scenario test on virtual time then reads the log.  The loop serves descriptors when time
// moves, so a message is stamped with the time at which the loop next served the simulator;
// sim_advance moves time in 1 ms steps for exact stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SimMessage {
    uint64_t time_ms = 0;  // loop time when the simulator took it
    int connection = 0;    // number of its connection: 1 for the first accepted, and so on
    uint32_t kind = 0;
    uint32_t request = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;  // the message as it crossed the socket, header included
};

enum class SimServe { BY_HAND, ON_LOOP };

class SimDevice {
  public:
    // Listens at `path` (its folders are made).  ok() tells whether that worked.
    explicit SimDevice(const std::string &path, SimServe serve = SimServe::BY_HAND);
    ~SimDevice();
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    const std::string &path() const { return path_; }

    // Takes the connection waiting to be accepted; it becomes the current one (earlier ones
    // stay open).  False when none is waiting.
    bool accept_connection();
    // The current (newest open) connection exists.
    bool connected() const { return !connections_.empty(); }
    int connection_count() const { return static_cast<int>(connections_.size()); }
    // Closes the current connection: the daemon then sees a failing device.
    void close_connection();
    void close_all_connections();

    // Accepts waiting connections and takes every waiting message into the log (what the loop
    // does by itself when serving on the loop).
    void serve();
    // The next message not yet received (the log keeps it too), or false when none waits.
    bool receive(SimMessage &out);
    std::vector<SimMessage> receive_all();

    // Every message taken, in order.
    const std::vector<SimMessage> &log();
    std::vector<SimMessage> ioctls(uint32_t request);
    std::vector<SimMessage> writes();
    void clear_log();

    // Called for every message taken, after it was logged.
    using MessageHook = void (*)(void *context, const SimMessage &message);
    void add_message_hook(MessageHook hook, void *context);
    // With false, messages go to the hooks only and the log stays empty (for a device that
    // streams, such as audio, served for a long time).
    void set_keep_log(bool keep) { keep_log_ = keep; }

    // To the current connection.
    bool send_read(const std::vector<uint8_t> &payload);
    bool send_state(uint32_t request, const std::vector<uint8_t> &payload);
    bool send_message(uint32_t kind, uint32_t request, const std::vector<uint8_t> &payload);
    // Bytes sent as they stand, for malformed messages.
    bool send_raw(const std::vector<uint8_t> &bytes);
    // To the open connection of number `connection` (SimMessage::connection); false when it
    // is not open or cannot take the message now.
    bool send_message_to(int connection, uint32_t kind, uint32_t request,
                         const std::vector<uint8_t> &payload);
    // The answer of `request` from now on: sent as STATE to every open connection and to each
    // connection accepted later.
    void set_state(uint32_t request, const std::vector<uint8_t> &payload);

  private:
    struct Connection {
        int fd;
        int number;
    };
    struct Hook {
        MessageHook hook;
        void *context;
    };

    static void on_listen_ready(void *context, int events, int fd);
    static void on_connection_ready(void *context, int events, int fd);
    void take_messages(const Connection &connection);
    void drop_connection(int fd);
    bool send_to(int fd, const std::vector<uint8_t> &bytes);

    std::string path_;
    SimServe serve_;
    int listen_fd_ = -1;
    int accepted_ = 0;
    std::vector<Connection> connections_;
    std::vector<SimMessage> log_;
    size_t received_ = 0;  // messages of the log already handed out by receive
    std::vector<Hook> hooks_;
    bool keep_log_ = true;
    bool has_state_ = false;
    uint32_t state_request_ = 0;
    std::vector<uint8_t> state_payload_;
    std::vector<uint8_t> buffer_;
};

// Moves the loop's virtual clock forward by `ms` in 1 ms steps, serving descriptors before
// each step, so every simulator takes what the daemon sent in the millisecond it was sent.
void sim_advance(uint64_t ms);
