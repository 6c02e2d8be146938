#include "scripted_modem.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/gpio.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm/serial_console.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/paths.h"

namespace {

constexpr char CTRL_Z = 0x1A;

std::string escaped(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool starts_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A listening socket at the GPIO device's path: the device layer connects to it, and its
// writes wait there unread.
int listen_at(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd, 1), 0);
    return fd;
}

}  // namespace

ScriptedModem::ScriptedModem(LineChannel *channel) {
    mkdir(root_path("/dev").c_str(), 0755);
    gpio_fd_ = listen_at(root_path("/dev/gpio"));
    gpio_init();
    int ends[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    fd_ = ends[1];
    GsmGlobals &g = gsm_globals();
    g.tty_fd = ends[0];
    g.tty_context = channel;
    register_sock(ends[0], 1, channel, tty_callback);
    register_sock(fd_, 1, this, on_readable);
    EXPECT_NE(gsm_init(channel), nullptr);
}

ScriptedModem::~ScriptedModem() {
    unregister_sock(fd_);
    close(fd_);
    gsm_reset_for_tests();
    if (gpio_fd >= 0) device_close(gpio_fd);
    gpio_fd = -1;
    close(gpio_fd_);
}

void ScriptedModem::script(const std::vector<std::string> &results) {
    script_.assign(results.begin(), results.end());
}

void ScriptedModem::send(const std::string &bytes) {
    reply(bytes);
}

std::string ScriptedModem::transcript() const {
    std::string out;
    for (const std::string &line : transcript_) out += line + "\n";
    return out;
}

void ScriptedModem::on_readable(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    auto *modem = static_cast<ScriptedModem *>(context);
    char bytes[2048];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) return;
    modem->pending_.append(bytes, static_cast<size_t>(got));
    size_t end;
    while ((end = modem->pending_.find("\r\n")) != std::string::npos) {
        const std::string line = modem->pending_.substr(0, end);
        modem->pending_.erase(0, end + 2);
        modem->note(">", line);
        modem->take_line(line);
    }
}

void ScriptedModem::take_line(const std::string &line) {
    commands_.push_back(line);
    if (!line.empty() && line.back() == CTRL_Z) {
        pdus_.push_back({announced_, line.substr(0, line.size() - 1), announced_at_, loop_now_ms()});
        std::string result = "OK";
        if (!script_.empty()) {
            result = script_.front();
            script_.pop_front();
        }
        const std::string echo = "AT+CMGS=" + std::to_string(announced_) + "\r\r\n> ";
        announced_ = -1;
        if (result == "OK") reply(echo + "\r\n+CMGS: 1\r\n\r\nOK\r\n");
        if (result == "ERROR") reply(echo + "\r\nERROR\r\n");
        return;
    }
    if (starts_with(line, "AT+CMGS=")) {
        announced_ = std::atoi(line.c_str() + 8);
        announced_at_ = loop_now_ms();
        return;
    }
    if (line == "AT+CGMM") {
        reply("AT+CGMM\r\r\nSIMCOM_SIM900\r\n\r\nOK\r\n");
        return;
    }
    reply(line + "\r\r\nOK\r\n");
}

void ScriptedModem::reply(const std::string &bytes) {
    note("<", bytes);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void ScriptedModem::note(const char *direction, const std::string &text) {
    transcript_.push_back(std::to_string(loop_now_ms()) + " ms " + direction + " " +
                          escaped(text));
}
