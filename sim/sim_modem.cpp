/*
 * Plays a GSM module at the far end of a serial line, carried by a pseudo-terminal or by a
 * SimDevice socket. Incoming bytes reach take through serve or device_message, which gathers them
 * into command lines or, after an SMS prompt, into a PDU. Answers pass through write_out, which
 * may hold them back for a set delay, into out_pending_, and flush sends as much as the link
 * accepts. Calls, rings and SMS started by the simulator join the same output path, so the order
 * of bytes is kept. The transcript records bytes when they cross the link, not when they are
 * queued.
 */
#include "sim/sim_modem.h"

#include <fcntl.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "platform/event_loop.h"
#include "sim/sim_device.h"
#include "sim/sim_gpio.h"

namespace {

constexpr char CTRL_Z = 0x1a;
constexpr char ESCAPE = 0x1b;

// The modem constructed last, which receives the power-key changes; its destructor sets this back
// to null.
SimModem *current_modem = nullptr;

void modem_readable(void *context, int, int) {
    static_cast<SimModem *>(context)->serve();
}

void modem_pin_written(void *context, int pin, int level) {
    auto *modem = static_cast<SimModem *>(context);
    if (modem == current_modem && pin == modem->power_key_pin) modem->power_key(level);
}

// An empty prefix matches every text, which is what makes the answer pattern "*" catch all
// commands.
bool starts_with_nocase(const std::string &text, const std::string &prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// With an empty root or "/" link_path_ stays empty, so the machine's own /dev/ttyS0 is never
// removed or replaced. A terminal can still be opened then, but the socket link cannot.
SimModem::SimModem(const std::string &root, SimSerialLink link) : link_(link) {
    if (!root.empty() && root != "/") {
        std::error_code ignored;
        std::filesystem::create_directories(root + "/dev", ignored);
        link_path_ = root + "/dev/ttyS0";
    }
    if (link_ == SimSerialLink::SOCKET)
        open_device();
    else
        open_terminal();
    current_modem = this;
    sim_gpio_on_pin(modem_pin_written, this);
}

bool SimModem::open_terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return false;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        close(master);
        return false;
    }
    slave_name_ = ptsname(master);
    // The simulator keeps its own slave descriptor open: on Linux, reads from the master fail once
    // no slave is open, which would happen whenever the daemon closed the port.
    slave_fd_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_fd_ >= 0) {
        // Raw until the daemon sets the port up itself: no echo by the terminal driver.
        termios settings{};
        tcgetattr(slave_fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(slave_fd_, TCSANOW, &settings);
    }
    master_fd_ = master;
    if (!link_path_.empty()) {
        std::error_code ignored;
        // A symlink cannot be created over an existing name, so one left from an earlier run goes
        // first.
        std::filesystem::remove(link_path_, ignored);
        std::filesystem::create_symlink(slave_name_, link_path_, ignored);
    }
    return true;
}

bool SimModem::open_device() {
    if (link_path_.empty()) return false;
    std::error_code ignored;
    std::filesystem::remove(link_path_, ignored);
    device_ = std::make_unique<SimDevice>(link_path_, SimServe::ON_LOOP);
    if (!device_->ok()) {
        device_.reset();
        return false;
    }
    // The bytes are kept in the transcript, so the device need not log them as well.
    device_->set_keep_log(false);
    device_->add_message_hook(device_message, this);
    return true;
}

void SimModem::device_message(void *context, const SimMessage &message) {
    if (message.kind != SIM_WRITE) return;  // the port's settings come as no message at all
    auto *modem = static_cast<SimModem *>(context);
    const auto *bytes = reinterpret_cast<const char *>(message.payload.data());
    modem->bytes_in_ += message.payload.size();
    modem->transcript_.add(SimTranscript::Direction::TO_SIMULATOR, bytes, message.payload.size());
    // What the bytes make the module say goes out at the end, in as few messages as it fits:
    // a datagram connection holds only so many messages, however short.
    modem->holding_ = true;
    for (char byte : message.payload) modem->take(byte);
    modem->holding_ = false;
    modem->flush();
}

// Serves both kinds of link, since the parts not in use are null or -1. The master leaves the
// event loop before it is closed, because its descriptor number may be reused at once.
void SimModem::close_terminal() {
    device_.reset();
    if (attached_) unregister_sock(master_fd_);
    attached_ = false;
    if (master_fd_ >= 0) close(master_fd_);
    if (slave_fd_ >= 0) close(slave_fd_);
    master_fd_ = -1;
    slave_fd_ = -1;
    if (!link_path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(link_path_, ignored);
    }
}

void SimModem::unplug() {
    if (!plugged()) return;
    // Read before close_terminal clears attached_; plug needs it to know whether to go back on the
    // loop. The half-read command and unsent output are dropped so that they do not run into the
    // next session.
    const bool was_attached = attached_;
    close_terminal();
    reattach_ = was_attached;
    out_pending_.clear();
    command_.clear();
    in_pdu_ = false;
    state.call = SimCall::NONE;
    transcript_.note("serial device gone");
}

bool SimModem::plug() {
    if (plugged()) return true;
    if (!(link_ == SimSerialLink::SOCKET ? open_device() : open_terminal())) return false;
    if (reattach_) attach_to_loop();
    transcript_.note("serial device back");
    return true;
}

SimModem::~SimModem() {
    destroy_timer(ring_timer_);
    if (delay_timer_ != nullptr) destroy_timer(delay_timer_);
    close_terminal();
    // A modem constructed later has replaced both the pointer and the pin watcher, and those must
    // survive the end of an older one.
    if (current_modem == this) {
        current_modem = nullptr;
        sim_gpio_on_pin(nullptr, nullptr);
    }
}

// Concerns the terminal only: a socket link is served on the loop by its SimDevice, and master_fd_
// is then -1.
void SimModem::attach_to_loop() {
    if (master_fd_ < 0) return;
    attached_ = register_sock(master_fd_, 1, this, modem_readable) == 0;
}

void SimModem::set_answer(const std::string &pattern, const std::vector<std::string> &lines) {
    set_answer_raw(pattern, lines_text(lines));
}

// New rules go in front and override_for takes the first match, so the latest wins: "AT+C*" added
// after "AT+CREG?" answers both.
void SimModem::set_answer_raw(const std::string &pattern, const std::string &reply) {
    overrides_.insert(overrides_.begin(), SimAnswer{pattern, reply});
}

void SimModem::set_silent(bool on) {
    silent_ = on;
    transcript_.note(on ? "module falls silent" : "module speaks again");
}

// Each PDU completed while the module is not silent uses up one result, oldest first; an empty
// string means that PDU gets no answer.
void SimModem::queue_sms_results(const std::vector<std::string> &results) {
    sms_results_.insert(sms_results_.end(), results.begin(), results.end());
}

// Each line gets its own CR LF on both sides, so {"+CMGS: 5", "OK"} has two CR LF pairs between
// its lines.
std::string SimModem::lines_text(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) out += "\r\n" + line + "\r\n";
    return out;
}

// Output during silence is discarded, not saved for later.
void SimModem::send_raw(const std::string &bytes) {
    if (!silent_) write_out(bytes);
}

void SimModem::reply(const std::vector<std::string> &lines) {
    send_raw(lines_text(lines));
}

// Nothing is sent here: the text waits for the next command that arrives while the module is not
// silent, and a restart discards it.
void SimModem::interject(const std::vector<std::string> &lines) {
    interjected_ += lines_text(lines);
}

void SimModem::incoming_call(const std::string &number) {
    state.call = SimCall::INCOMING;
    state.call_number = number;
    ring();
    ring_held_ = false;
    ring_holding_ = false;
    // With an interval of 0 the call rings just once, though it stays incoming.
    if (ring_interval_ms == 0) return;
    if (!ring_timer_) ring_timer_ = create_timer(ring_interval_ms, this, on_ring_timer);
    set_timer_interval(ring_timer_, ring_interval_ms);
    start_timer(ring_timer_, 0);
}

std::string SimModem::ring_text() const {
    std::string text = "\r\nRING\r\n";
    if (state.clip) text += "\r\n+CLIP: \"" + state.call_number + "\",145,,,,0\r\n";
    return text;
}

void SimModem::ring() {
    send_raw(ring_text());
}

// Sends nothing to the daemon, unlike remote_hangs_up; the rings simply stop, as ring_due finds no
// incoming call and does not start the timer again.
void SimModem::caller_gives_up() {
    if (state.call == SimCall::INCOMING) state.call = SimCall::NONE;
}

void SimModem::on_ring_timer(void *context) {
    static_cast<SimModem *>(context)->ring_due();
}

// The cadence runs from the first ring; a held ring is sent when its hold ends, unless a
// command took it first.
void SimModem::ring_due() {
    if (state.call != SimCall::INCOMING || ring_interval_ms == 0) {
        ring_held_ = false;
        ring_holding_ = false;
        return;
    }
    uint64_t next = ring_interval_ms;
    if (ring_holding_) {
        ring_holding_ = false;
        // Takes the hold off the wait to keep the cadence. With an interval of 5000 and a hold of
        // 200, the timer fires at 5000, the ring goes out at 5200, and the next wait of 4800 ends
        // at 10000. A hold as long as the interval or longer leaves 1 ms.
        next = ring_interval_ms > unsolicited_hold_ms ? ring_interval_ms - unsolicited_hold_ms : 1;
        if (ring_held_) ring();
        ring_held_ = false;
    } else if (unsolicited_hold_ms > 0) {
        ring_held_ = true;
        ring_holding_ = true;
        next = unsolicited_hold_ms;
    } else {
        ring();
    }
    set_timer_interval(ring_timer_, next);
    start_timer(ring_timer_, 0);
    // Runs at the start of a hold as well as at its end, so a call here does not mean that a ring
    // was sent.
    if (on_unsolicited) on_unsolicited();
}

void SimModem::remote_answers() {
    if (state.call == SimCall::OUTGOING) state.call = SimCall::ACTIVE;
}

void SimModem::remote_hangs_up() {
    state.call = SimCall::NONE;
    reply({"NO CARRIER"});
}

void SimModem::remote_busy() {
    state.call = SimCall::NONE;
    reply({"BUSY"});
}

void SimModem::deliver_sms(const std::string &pdu_hex) {
    const size_t octets = pdu_hex.size() / 2;
    // The length counts the TPDU: the octets after the service-centre part.
    size_t smsc = 0;
    // The first octet gives the length of the service-centre part without itself. A PDU of 30
    // octets starting with "07" has 8 such octets, so +CMT announces 22; one starting with "00"
    // has 1, which gives 29.
    if (pdu_hex.size() >= 2) smsc = std::strtoul(pdu_hex.substr(0, 2).c_str(), nullptr, 16) + 1;
    const size_t tpdu = octets > smsc ? octets - smsc : 0;
    send_raw("\r\n+CMT: ," + std::to_string(tpdu) + "\r\n" + pdu_hex + "\r\n");
}

// A pulse counts on its falling edge: a 0 restarts the module only if a non-zero level came before
// it, so repeated zeros restart it once.
void SimModem::power_key(int level) {
    if (level != 0) {
        key_high_ = true;
        return;
    }
    if (key_high_) restart();
    key_high_ = false;
}

// Also ends a silence set by set_silent. Rules from set_answer, queued SMS results and recorded
// commands outlast the restart.
void SimModem::restart() {
    ++restarts_;
    silent_ = false;
    in_pdu_ = false;
    command_.clear();
    pdu_.clear();
    state.call = SimCall::NONE;
    interjected_.clear();
    transcript_.note("power-key pulse: module restarts");
}

// Reads until the non-blocking master has nothing more. A command may be split between reads,
// because command_ keeps the part already received.
void SimModem::serve() {
    char bytes[512];
    for (;;) {
        const ssize_t got = read(master_fd_, bytes, sizeof bytes);
        if (got <= 0) break;
        bytes_in_ += static_cast<uint64_t>(got);
        transcript_.add(SimTranscript::Direction::TO_SIMULATOR, bytes, static_cast<size_t>(got));
        for (ssize_t i = 0; i < got; ++i) take(bytes[i]);
    }
    flush();
}

bool SimModem::next_command(std::string &out) {
    if (commands_.empty()) return false;
    out = commands_.front();
    commands_.pop_front();
    return true;
}

// A command ends at CR, and empty lines are ignored. In "AT\r\n" the line feed is dropped, so it
// does not become the first character of the next command.
void SimModem::take(char byte) {
    if (in_pdu_) {
        pdu_byte(byte);
        return;
    }
    if (byte == '\n') return;  // the line feed after a command's CR
    if (byte != '\r') {
        command_ += byte;
        return;
    }
    const std::string line = command_;
    command_.clear();
    if (!line.empty()) command_line(line);
}

void SimModem::command_line(const std::string &line) {
    // Recorded before the silence check, so next_command also reports commands that got no answer.
    commands_.push_back(line);
    if (silent_) return;
    if (echo_) write_out(line + "\r");
    // What fell due while the command came in goes between its echo and its answer.
    if (ring_held_ && state.call == SimCall::INCOMING) write_out(ring_text());
    // Cleared even when no ring was written, so that ring_due does not send the same ring again
    // when the hold ends.
    ring_held_ = false;
    if (!interjected_.empty()) write_out(interjected_);
    interjected_.clear();
    // A rule comes before the SMS prompt: one that matches "AT+CMGS=" sends its reply and leaves
    // the module reading commands, not a PDU.
    const SimAnswer *chosen = override_for(line);
    if (chosen != nullptr) {
        write_out(chosen->reply);
        return;
    }
    if (starts_with_nocase(line, "AT+CMGS=")) {
        // No line feed after the prompt: the PDU follows it on the same line.
        write_out(sms_prompt_ == SimSmsPrompt::STANDARD ? "\r\n> " : "> ");
        in_pdu_ = true;
        pdu_.clear();
        return;
    }
    if (auto_answer_) write_out(default_answer(line));
}

void SimModem::pdu_byte(char byte) {
    if (byte == ESCAPE) {
        in_pdu_ = false;
        if (!silent_) write_out("\r\nOK\r\n");
        return;
    }
    if (byte == '\r' || byte == '\n') return;  // a PDU is hexadecimal text only
    if (byte != CTRL_Z) {
        pdu_ += byte;
        if (echo_ && pdu_echo_ && !silent_) write_out(std::string(1, byte));
        return;
    }
    // The PDU is stored even when the module is silent, but then no queued result is used up.
    in_pdu_ = false;
    sms_pdus_.push_back(pdu_);
    if (silent_) return;
    std::string result = "OK";
    if (!sms_results_.empty()) {
        result = sms_results_.front();
        sms_results_.pop_front();
    }
    // Only a success raises the reference: after 4 the answer is "+CMGS: 5" and OK. Any other
    // non-empty result is sent as a single line.
    if (result == "OK")
        write_out(lines_text({"+CMGS: " + std::to_string(++message_reference_), "OK"}));
    else if (!result.empty())
        write_out(lines_text({result}));
}

const SimAnswer *SimModem::override_for(const std::string &command) const {
    for (const SimAnswer &rule : overrides_)
        if (sim_pattern_matches(rule.pattern, command)) return &rule;
    return nullptr;
}

void SimModem::write_out(const std::string &bytes) {
    if (answer_delay_ms_ > 0 || !delayed_.empty()) {
        const uint64_t due = loop_now_ms() + answer_delay_ms_;
        // An entry is never due before the one ahead of it. With a delay of 300 at time 1000 the
        // first is due at 1300; if the delay is then set to 0, output written at 1100 still waits
        // until 1300 instead of overtaking it.
        delayed_.emplace_back(delayed_.empty() ? due : std::max(due, delayed_.back().first), bytes);
        if (delayed_.size() == 1) arm_delay();
        return;
    }
    out_pending_ += bytes;
    if (!holding_) flush();
}

void SimModem::arm_delay() {
    if (delayed_.empty()) return;
    if (delay_timer_ == nullptr) delay_timer_ = create_timer(0, this, on_delay_timer);
    const uint64_t now = loop_now_ms();
    const uint64_t due = delayed_.front().first;
    set_timer_interval(delay_timer_, due > now ? due - now : 0);
    start_timer(delay_timer_, 1);
}

void SimModem::on_delay_timer(void *context) {
    static_cast<SimModem *>(context)->delay_due();
}

// Everything due by now is joined before one flush, then the timer is set for the oldest entry
// left.
void SimModem::delay_due() {
    const uint64_t now = loop_now_ms();
    while (!delayed_.empty() && delayed_.front().first <= now) {
        out_pending_ += delayed_.front().second;
        delayed_.pop_front();
    }
    if (!holding_) flush();
    arm_delay();
}

void SimModem::flush() {
    if (device_ != nullptr) {
        // At most a read's worth per message: a longer one would be cut by the daemon's read.
        constexpr size_t READ_SIZE = 512;
        // Without a connection the bytes stay in out_pending_ and go out at a later flush. They
        // are erased only after a successful send, so a refused message is neither lost nor put in
        // the transcript.
        while (!out_pending_.empty() && device_->connected()) {
            const size_t size = std::min(out_pending_.size(), READ_SIZE);
            if (!device_->send_read(
                    std::vector<uint8_t>(out_pending_.begin(),
                                         out_pending_.begin() + static_cast<std::ptrdiff_t>(size))))
                return;  // the connection is full: the rest goes at the next flush
            transcript_.add(SimTranscript::Direction::FROM_SIMULATOR, out_pending_.data(), size);
            bytes_out_ += size;
            out_pending_.erase(0, size);
        }
        return;
    }
    while (!out_pending_.empty() && master_fd_ >= 0) {
        const ssize_t put = write(master_fd_, out_pending_.data(), out_pending_.size());
        if (put <= 0) return;  // the terminal's buffer is full: the rest goes at the next serve
        transcript_.add(SimTranscript::Direction::FROM_SIMULATOR, out_pending_.data(),
                        static_cast<size_t>(put));
        bytes_out_ += static_cast<uint64_t>(put);
        // A write may take only part of the text, so just that part is removed and the loop tries
        // the remainder.
        out_pending_.erase(0, static_cast<size_t>(put));
    }
}

// Only a star at the very end is special: "AT+CMGS=*" matches any command with that beginning,
// while a star elsewhere stands for itself. Without a final star the whole command must match,
// ignoring case.
bool sim_pattern_matches(const std::string &pattern, const std::string &command) {
    if (!pattern.empty() && pattern.back() == '*')
        return starts_with_nocase(command, pattern.substr(0, pattern.size() - 1));
    return strcasecmp(command.c_str(), pattern.c_str()) == 0;
}

// Gives the power key a way in that needs no GPIO device; without a modem it does nothing.
void sim_modem_power_key(int level) {
    if (current_modem != nullptr) current_modem->power_key(level);
}
