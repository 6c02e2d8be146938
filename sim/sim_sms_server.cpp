#include "sim_sms_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr uint16_t GATEWAY_PORT = 9991;
constexpr size_t DATAGRAM_SIZE = 4096;

bool starts_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The numbers after the first word: "OK 5 101 \n" gives 5 and 101.
int number_after(const std::string &text, int spaces) {
    // Counts single blanks, so in "OK 5 101 \n" one blank leads to 5 and two lead to 101. With too
    // few blanks the result is -1; where no digits follow, atoi gives 0.
    size_t at = 0;
    for (int i = 0; i < spaces; ++i) {
        at = text.find(' ', at);
        if (at == std::string::npos) return -1;
        ++at;
    }
    return std::atoi(text.c_str() + at);
}

}  // namespace

SimSmsServer::SimSmsServer(std::string password, uint16_t port) : password_(std::move(password)) {
    gateway_.sin_family = AF_INET;
    // The address used until a "req:" datagram arrives, whose sender then replaces it.
    gateway_.sin_port = htons(GATEWAY_PORT);
    gateway_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // With port 0 the system picks a free port; getsockname reads back the one really bound, which
    // port_ then holds.
    if (bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &length) < 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(local.sin_port);
    register_sock(fd_, 1, this, on_readable);
    poll_timer_ = create_timer(poll_ms_, this, on_poll);
    start_timer(poll_timer_, 0);
}

SimSmsServer::~SimSmsServer() {
    if (poll_timer_ != nullptr) destroy_timer(poll_timer_);
    if (fd_ >= 0) {
        // Taken out of the loop before it is closed, since the system may give the same descriptor
        // number to another file at once.
        unregister_sock(fd_);
        close(fd_);
    }
}

void SimSmsServer::set_poll_interval(uint64_t ms) {
    poll_ms_ = ms;
    // Without a timer, as after a failed bind, the interval is only stored.
    if (poll_timer_ == nullptr) return;
    set_timer_interval(poll_timer_, ms);
    start_timer(poll_timer_, 0);
}

void SimSmsServer::send_message(int send_id, const std::string &text,
                                const std::vector<SimSmsDestination> &destinations) {
    Message &message = messages_[send_id];
    // Using a send_id again starts that message over, with its earlier results dropped.
    message = Message{};
    message.send_id = send_id;
    message.text = text;
    message.destinations = destinations;
    // Nothing is sent before the gateway has registered; on_readable announces the waiting
    // messages when it does.
    if (registrations_.empty()) return;
    message.phase = Phase::Announced;
    request(message);
}

std::map<int, std::string> SimSmsServer::results(int send_id) const {
    auto found = messages_.find(send_id);
    return found != messages_.end() ? found->second.results : std::map<int, std::string>{};
}

bool SimSmsServer::finished(int send_id) const {
    auto found = messages_.find(send_id);
    return found != messages_.end() && found->second.phase == Phase::Finished;
}

void SimSmsServer::send_raw(const std::string &text) {
    send_text(text);
}

std::string SimSmsServer::transcript() const {
    return transcript_.text();
}

void SimSmsServer::forget() {
    if (registrations_.size() > 1)
        registrations_.erase(registrations_.begin(), registrations_.end() - 1);
    received_.clear();
    transcript_.clear();
    for (auto it = messages_.begin(); it != messages_.end();)
        it = it->second.phase == Phase::Finished ? messages_.erase(it) : std::next(it);
}

void SimSmsServer::on_readable(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    auto *server = static_cast<SimSmsServer *>(context);
    char buffer[DATAGRAM_SIZE];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t received =
        recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (received < 0) return;
    const std::string text(buffer, static_cast<size_t>(received));
    // While gone_ is set, datagrams are noted in the transcript but neither recorded nor answered,
    // and on_poll sends nothing either.
    if (server->gone_) {
        server->transcript_.note("dropped: " + sim_escape(text));
        return;
    }
    server->transcript_.add(SimTranscript::Direction::TO_SIMULATOR, text.data(), text.size());
    if (starts_with(text, "req:")) {
        server->registrations_.push_back(text);
        // Replies and repeated requests go to the latest registration's address, so a gateway that
        // comes back on another port is followed.
        server->gateway_ = from;
        for (auto &[id, message] : server->messages_) {
            // Messages already under way keep their phase; on_poll repeats their current request
            // to the new address.
            if (message.phase != Phase::Waiting) continue;
            message.phase = Phase::Announced;
            server->request(message);
        }
        return;
    }
    server->received_.push_back(text);
    server->handle(text);
}

void SimSmsServer::on_poll(void *context) {
    auto *server = static_cast<SimSmsServer *>(context);
    if (server->gone_) return;
    for (auto &[id, message] : server->messages_) {
        // Repeating a request does not advance the message: apart from an empty destination list,
        // only a matching reply changes its phase.
        if (message.phase != Phase::Waiting && message.phase != Phase::Finished) {
            server->request(message);
        }
    }
}

void SimSmsServer::handle(const std::string &text) {
    // The first number of a reply is the send_id; replies to an unknown one are ignored.
    auto found = messages_.find(number_after(text, 1));
    if (found == messages_.end()) return;
    answer(found->second, text);
}

// Most branches also require the phase in which the reply is due, so a second "PASSWORD 5" after
// the first changes nothing. The SENDID test comes before the ERROR ones, so that a reply with
// both words restarts the exchange instead of failing a destination.
void SimSmsServer::answer(Message &message, const std::string &text) {
    const int tel_id = number_after(text, 2);
    if (starts_with(text, "PASSWORD ") && message.phase == Phase::Announced) {
        message.phase = Phase::Authenticating;
        request(message);
    } else if (starts_with(text, "SEND ") && message.phase == Phase::Authenticating) {
        message.phase = Phase::Sending;
        request(message);
    } else if (starts_with(text, "OK ") && message.phase == Phase::Sending) {
        advance_destination(message, tel_id, "OK");
    } else if (text.find("SENDID") != std::string::npos) {
        // The gateway lost the message: announce it again.
        message.phase = Phase::Announced;
        request(message);
    } else if (text.find("PASSWORD") != std::string::npos && starts_with(text, "ERROR ")) {
        // A refused password fails the destinations still open; results already stored for earlier
        // ones stay.
        for (size_t i = message.next; i < message.destinations.size(); ++i) {
            message.results[message.destinations[i].tel_id] = "ERROR";
        }
        message.next = message.destinations.size();
        message.phase = Phase::Closing;
        request(message);
    } else if (starts_with(text, "ERROR ") && message.phase == Phase::Sending &&
               text.find("too_many") == std::string::npos) {
        advance_destination(message, tel_id, "ERROR");
    } else if (starts_with(text, "DONE ") && message.phase == Phase::Closing) {
        message.phase = Phase::Finished;
    }
}

void SimSmsServer::advance_destination(Message &message, int tel_id, const std::string &result) {
    if (message.next >= message.destinations.size()) return;
    // Only the destination now being sent may be answered. With 101 and 102 queued, "OK 5 101"
    // moves on to 102, and a repeated "OK 5 101" is then dropped.
    if (message.destinations[message.next].tel_id != tel_id) return;
    message.results[tel_id] = result;
    ++message.next;
    if (message.next >= message.destinations.size()) message.phase = Phase::Closing;
    request(message);
}

void SimSmsServer::request(Message &message) {
    const std::string id = std::to_string(message.send_id);
    switch (message.phase) {
        case Phase::Announced:
            send_text("MSG " + id + " 0 " + message.text + "\n");
            break;
        case Phase::Authenticating:
            send_text("PASSWORD " + id + " " + password_ + "\n");
            break;
        case Phase::Sending: {
            // Reached with an empty destination list: the message goes straight to closing. The
            // call nests only once, because the Closing case sends and returns.
            if (message.next >= message.destinations.size()) {
                message.phase = Phase::Closing;
                request(message);
                break;
            }
            const SimSmsDestination &to = message.destinations[message.next];
            send_text("SEND " + id + " " + std::to_string(to.tel_id) + " " + to.number + "\n");
            break;
        }
        case Phase::Closing:
            send_text("DONE " + id + "\n");
            break;
        // Waiting and finished messages have nothing to send.
        default:
            break;
    }
}

void SimSmsServer::send_text(const std::string &text) {
    if (fd_ < 0) return;
    // Written to the transcript before sending, so it shows what was attempted, whether or not the
    // datagram arrived.
    transcript_.add(SimTranscript::Direction::FROM_SIMULATOR, text.data(), text.size());
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr *>(&gateway_),
           sizeof gateway_);
}
