/*
 * Puts a simulated GSM module behind the code under test and records the PDUs sent to it. The
 * constructor sets up the simulator and the GPIO socket before gpio_init() and gsm_init(), which
 * need them in place. settle() drives both ends of the serial line on the event loop, and
 * note_arrivals() pairs each PDU with the latest AT+CMGS length.
 */
#include "scripted_modem.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "device/gpio.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/paths.h"

namespace {

// A listening socket at the GPIO device's path: the device layer connects to it, and its
// writes wait there unread.
int listen_at(const std::string &path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd, 1), 0);
    return fd;
}

}  // namespace

ScriptedModem::ScriptedModem(LineChannel *channel) : sim_(root_dir()) {
    EXPECT_TRUE(sim_.ok());
    sim_.state.creg = 0;
    sim_.attach_to_loop();
    gpio_fd_ = listen_at(root_path("/dev/gpio"));
    gpio_init();
    EXPECT_NE(gsm_init(channel), nullptr);
    settle();
}

ScriptedModem::~ScriptedModem() {
    gsm_reset_for_tests();
    if (gpio_fd >= 0) device_close(gpio_fd);
    gpio_fd = -1;
    close(gpio_fd_);
}

void ScriptedModem::settle() {
    const GsmGlobals &g = gsm_globals();
    for (int round = 0; round < 200; ++round) {
        note_arrivals();
        // Done when both directions balance: what each side wrote, the other has read. Otherwise
        // each round waits up to 50 ms for input, so 200 rounds limit the waiting on a stuck link
        // to about ten seconds.
        if (sim_.bytes_out() == g.bytes_read && g.bytes_written == sim_.bytes_in()) return;
        pollfd ends[2] = {{g.tty_fd, POLLIN, 0}, {sim_.master_fd(), POLLIN, 0}};
        poll(ends, 2, 50);
        loop_run_once(0);
    }
    ADD_FAILURE() << "the serial link did not settle";
}

void ScriptedModem::note_arrivals() {
    std::string command;
    while (sim_.next_command(command)) {
        if (command.compare(0, 8, "AT+CMGS=") != 0) continue;
        announced_ = std::atoi(command.c_str() + 8);
        announced_at_ = loop_now_ms();
    }
    // pdus_.size() is the index of the next unrecorded PDU. Setting the length back to -1 after
    // use makes a PDU without its own AT+CMGS show up as announced -1.
    while (pdus_.size() < sim_.sms_pdus().size()) {
        pdus_.push_back({announced_, sim_.sms_pdus()[pdus_.size()], announced_at_, loop_now_ms()});
        announced_ = -1;
    }
}
