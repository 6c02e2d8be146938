// The simulated VoIP agent: the agent's sockets "/tmp/.ippui_cli%d" under the root, one per
// line.  It records every message the daemon sends with the loop's time at which it was taken,
// and sends the agent's messages to the daemon's sockets "/tmp/.ippui%d" on request.
//
// The sockets are served from the event loop (register_sock); on virtual time a message is
// stamped with the time at which the loop next served the agent (sim_advance for exact
// stamps), and poll() takes what waits now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One datagram the daemon sent.
struct AgentMessage {
    uint64_t time_ms;  // loop time when the agent took it
    int line;
    std::string text;  // without its line feed
    bool line_feed;    // the datagram ended with a line feed, as every message must
};

class SimAgent {
  public:
    // Binds the agent's sockets of lines 0 to `lines` - 1 (their folders are made).
    explicit SimAgent(int lines);
    ~SimAgent();
    SimAgent(const SimAgent &) = delete;
    SimAgent &operator=(const SimAgent &) = delete;

    bool ok() const;
    int lines() const { return static_cast<int>(sockets_.size()); }

    // Sends `datagram` as it stands to the daemon's socket of `line`.  False when it could
    // not be sent (no daemon socket).
    bool send_datagram(int line, const std::string &datagram);
    // One message: `text` and a line feed.
    bool send(int line, const std::string &text) { return send_datagram(line, text + "\n"); }
    // The same datagram from a socket of someone else (bound at another path under the root).
    bool send_as_stranger(int line, const std::string &datagram);

    // The agent's messages of the link, by what they report.
    bool registered(int line) { return send(line, "SVRD"); }
    bool registration_lost(int line) { return send(line, "RSIP"); }
    bool ringing(int line) { return send(line, "rg"); }
    bool caller(int line, const std::string &number, const std::string &name) {
        return send(line, "ci(" + number + "," + name + ")");
    }
    bool answered(int line) { return send(line, "CONNECTED"); }
    bool hung_up(int line) { return send(line, "idle"); }
    bool busy(int line) { return send(line, "bz"); }
    bool key(int line, char key) { return send(line, std::string("DTMF ") + key); }
    bool dial_on_gsm(int line, const std::string &number) { return send(line, "PDIAL " + number); }

    // Takes every waiting datagram now.
    void poll();
    // Called for every message taken, after it was recorded.
    using MessageHook = std::function<void(const AgentMessage &message)>;
    void set_message_hook(MessageHook hook) { hook_ = std::move(hook); }
    // Every message taken, all lines, in order.
    const std::vector<AgentMessage> &messages();
    // The texts `line` was sent, in order.
    std::vector<std::string> texts(int line);
    // The texts not yet read by earlier calls of this function, for `line`.
    std::vector<std::string> take_texts(int line);
    void clear();

    // The agent's socket of `line` goes away (the agent ended), and comes back.
    void unbind(int line);
    bool rebind(int line);

  private:
    struct Socket {
        SimAgent *agent = nullptr;
        int line = 0;
        int fd = -1;
        std::string path;
        size_t read = 0;  // messages of this line already handed out by take_texts
    };
    static void on_ready(void *context, int events, int fd);
    bool bind_line(Socket &socket);
    void take(Socket &socket);

    std::vector<std::unique_ptr<Socket>> sockets_;
    std::vector<AgentMessage> messages_;
    MessageHook hook_;
};
