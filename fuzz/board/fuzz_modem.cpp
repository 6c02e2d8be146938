#include "fuzz_modem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gsm/gsm.h"
#include "gsm/serial_console.h"
#include "platform/device.h"
#include "platform/paths.h"

namespace {

constexpr char CTRL_Z = 0x1a;
constexpr char ESCAPE = 0x1b;
// A command line longer than this is the daemon's fault: it is taken as it stands.
constexpr size_t COMMAND_MAX = 2 * TTY_WRITE_MAX;

bool is_sms_send(const std::string &line) {
    constexpr char prefix[] = "AT+CMGS=";
    if (line.size() < sizeof prefix - 1) return false;
    return std::equal(prefix, prefix + sizeof prefix - 1, line.begin(),
                      [](char p, char c) { return p == (c >= 'a' && c <= 'z' ? c - 32 : c); });
}

// A broken check names the command (control characters as \xNN) and traps.
void check(bool condition, const std::string &line) {
    if (condition) return;
    std::string shown;
    for (const char c : line) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped,
                      static_cast<unsigned char>(c) < 0x20 ? "\\x%02X" : "%c",
                      static_cast<unsigned char>(c));
        shown += escaped;
    }
    std::fprintf(stderr, "the daemon wrote the command \"%s\"\n", shown.c_str());
    __builtin_trap();
}

bool starts_with(const std::string &line, const char *prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// What the daemon may write: a dialled number the module can dial, a key it can send, and
// never a control character inside a command (it would end the command early).
void check_command(const std::string &line) {
    // An SMS's PDU ends with Ctrl-Z; a module that gave no prompt takes it as a command.
    const size_t end = !line.empty() && line.back() == CTRL_Z ? line.size() - 1 : line.size();
    for (size_t i = 0; i < end; ++i)
        check(static_cast<unsigned char>(line[i]) >= 0x20 || line[i] == '\t', line);
    if (starts_with(line, "ATD") && line.size() > 4 && line.back() == ';')
        check(gsm_dial_number_ok(line.substr(3, line.size() - 4).c_str()), line);
    if (starts_with(line, "AT+VTS=")) check(line.size() == 8 && gsm_key_tone_ok(line[7]), line);
}

}  // namespace

FuzzModem::FuzzModem() : device_(root_path(TTY_PATH), SimServe::ON_LOOP) {
    device_.set_keep_log(false);
    device_.add_message_hook(on_message, this);
}

void FuzzModem::send(const void *bytes, size_t size) {
    const auto *octets = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        const size_t part = std::min(size, TTY_READ_SIZE);
        device_.send_read(std::vector<uint8_t>(octets, octets + part));
        octets += part;
        size -= part;
    }
}

void FuzzModem::on_message(void *context, const SimMessage &message) {
    auto *modem = static_cast<FuzzModem *>(context);
    if (message.kind != SIM_WRITE) return;
    for (const uint8_t byte : message.payload) modem->take(static_cast<char>(byte));
}

void FuzzModem::take(char byte) {
    if (in_pdu_) {
        if (byte != CTRL_Z && byte != ESCAPE) return;
        in_pdu_ = false;
        if (silent) return;
        if (byte == ESCAPE) {
            lines("OK");
        } else if (sms_result == "OK") {
            lines("+CMGS: " + std::to_string(++sms_taken_));
            lines("OK");
        } else {
            ++sms_taken_;
            lines(sms_result);
        }
        return;
    }
    if (byte == '\n') return;
    if (byte != '\r' && command_.size() < COMMAND_MAX) {
        command_ += byte;
        return;
    }
    std::string line;
    line.swap(command_);
    if (!line.empty()) command(line);
}

void FuzzModem::command(const std::string &line) {
    if (check_commands) check_command(line);
    if (silent) return;
    if (echo) send(line + "\r");
    if (is_sms_send(line)) {
        send(std::string("> "));
        in_pdu_ = true;
        return;
    }
    send(answers_.default_answer(line));
}
