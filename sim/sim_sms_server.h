// A simulated SMS server: a UDP socket on 127.0.0.1 served by the event loop of the process
// it runs in.  It waits for the gateway's registration, announces messages, authenticates
// itself, names the destinations one at a time, polls while a destination is sending, and
// collects each destination's result; a message whose record the gateway has lost (its
// answer "ERROR %d SENDID") is announced again for the destinations still open.
//
// Every datagram both ways goes into a transcript with the loop's time, for failing tests
// (a dropped one as a remark).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "sim_transcript.h"

struct SimSmsDestination {
    int tel_id;
    std::string number;
};

class SimSmsServer {
  public:
    // Binds 127.0.0.1:`port` (0: a port of the system's choice) with `password` as the
    // gateway's client password.  ok() tells whether that worked.
    explicit SimSmsServer(std::string password, uint16_t port = 0);
    ~SimSmsServer();
    SimSmsServer(const SimSmsServer &) = delete;
    SimSmsServer &operator=(const SimSmsServer &) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

    // Registrations received ("req:%d;id:%s;pass:%s;" texts), oldest first.
    const std::vector<std::string> &registrations() const { return registrations_; }

    // Sends `text` as message `send_id` to each destination in turn once the gateway has
    // registered (at once when it already has).
    void send_message(int send_id, const std::string &text,
                      const std::vector<SimSmsDestination> &destinations);
    // The result of each destination of a message: "OK" or "ERROR"; absent while open.
    std::map<int, std::string> results(int send_id) const;
    // True once every destination has its result and the gateway has answered "DONE".
    bool finished(int send_id) const;

    // While gone, the server reads and drops every datagram and sends nothing.
    void set_gone(bool gone) { gone_ = gone; }
    // Milliseconds between polls (and repeats of an unanswered request); 5000 at first.
    void set_poll_interval(uint64_t ms);

    // A datagram to the gateway's address (its last registration's source, or
    // 127.0.0.1:9991 before one), bypassing the script.
    void send_raw(const std::string &text);
    // Every datagram received from the gateway, oldest first, and the transcript.
    const std::vector<std::string> &received() const { return received_; }
    std::string transcript() const;
    // Forgets the finished messages, the datagrams received and the transcript, and all
    // registrations but the last (a long run's memory stays flat).
    void forget();

  private:
    enum class Phase { Waiting, Announced, Authenticating, Sending, Closing, Finished };
    struct Message {
        int send_id = 0;
        std::string text;
        std::vector<SimSmsDestination> destinations;
        size_t next = 0;  // destination being sent
        std::map<int, std::string> results;
        Phase phase = Phase::Waiting;
    };

    static void on_readable(void *context, int events, int fd);
    static void on_poll(void *context);
    void handle(const std::string &text);
    void answer(Message &message, const std::string &text);
    void request(Message &message);
    void advance_destination(Message &message, int tel_id, const std::string &result);
    void send_text(const std::string &text);

    std::string password_;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool gone_ = false;
    uint64_t poll_ms_ = 5000;
    TimerHandle poll_timer_ = nullptr;
    sockaddr_in gateway_{};
    std::vector<std::string> registrations_;
    std::vector<std::string> received_;
    SimTranscript transcript_{"gw>", "server>"};
    std::map<int, Message> messages_;
};
