#include "sim/sim_board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "sim/sim_programs.h"
#include "sim/sim_prompts.h"

namespace {

// Empty when done, else why not.
std::string lay_out_folders_and_pipe() {
    for (const char *folder : {"/dev", "/tmp", "/etc", "/usr/au"}) {
        std::error_code error;
        std::filesystem::create_directories(root_path(folder), error);
        if (error) return "cannot make " + root_path(folder) + ": " + error.message();
    }
    const std::string pipe = root_path("/etc/ipin");
    struct stat info {};
    // A pipe left from an earlier run is kept, since mkfifo would fail on it with EEXIST.
    if (stat(pipe.c_str(), &info) != 0 && mkfifo(pipe.c_str(), 0600) != 0)
        return "cannot make the control pipe " + pipe + ": " + std::strerror(errno);
    if (!install_sim_programs()) return "cannot write the stand-in programs under " + root_dir();
    std::string error;
    if (!sim_install_prompts(root_dir(), error)) return error;
    return {};
}

}  // namespace

SimBoard::SimBoard(int lines)
    : modem(root_dir() == "/" ? std::string() : root_dir()),
      gpio(root_path("/dev/gpio")),
      dsp(lines),
      audio(lines),
      agent(lines),
      lines_(lines) {
    lay_out_error_ = lay_out_folders_and_pipe();
    modem.attach_to_loop();
    sim_gpio_on_pin(on_pin, this);
}

SimBoard::~SimBoard() {
    // The hook holds this object's address, so it is cleared before the object goes.
    sim_gpio_on_pin(nullptr, nullptr);
}

void SimBoard::on_pin(void *, int pin, int level) {
    if (pin == SIM_POWER_KEY_PIN) sim_modem_power_key(level);
}

bool SimBoard::ok() const {
    return error().empty();
}

std::string SimBoard::error() const {
    if (!lay_out_error_.empty()) return lay_out_error_;
    if (!modem.ok()) return "cannot open a pseudo-terminal for the GSM module at dev/ttyS0";
    if (!gpio.ok()) return "cannot listen at dev/gpio";
    if (!dsp.ok()) return "cannot listen at every line's dev/vpdspctl%d";
    if (!audio.ok()) return "cannot listen at every line's dev/vpdsp%d";
    if (!agent.ok()) return "cannot bind every line's tmp/.ippui_cli%d";
    return {};
}

bool SimBoard::control(const std::string &line) {
    // With no reader on the pipe, O_NONBLOCK makes this open fail at once with ENXIO; a blocking
    // open would wait for a reader and hold up the event loop.
    const int fd = open(root_path("/etc/ipin").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string bytes = line + "\n";
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}
