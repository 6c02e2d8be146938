#include "sim/sim_board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/paths.h"
#include "sim/sim_programs.h"
#include "sim/sim_prompts.h"

namespace {

bool lay_out_folders_and_pipe() {
    std::error_code error;
    for (const char *folder : {"/dev", "/tmp", "/etc", "/usr/au"})
        std::filesystem::create_directories(root_path(folder), error);
    const std::string pipe = root_path("/etc/ipin");
    struct stat info {};
    if (stat(pipe.c_str(), &info) != 0 && mkfifo(pipe.c_str(), 0600) != 0) return false;
    return install_sim_programs() && sim_install_prompts(root_dir());
}

}  // namespace

SimBoard::SimBoard(int lines, SimSerialLink link)
    : modem(root_dir() == "/" ? std::string() : root_dir(), link),
      gpio(root_path("/dev/gpio")),
      dsp(lines),
      audio(lines),
      agent(lines),
      lines_(lines) {
    laid_out_ = lay_out_folders_and_pipe();
    modem.attach_to_loop();
    sim_gpio_on_pin(on_pin, this);
}

SimBoard::~SimBoard() {
    sim_gpio_on_pin(nullptr, nullptr);
}

void SimBoard::on_pin(void *, int pin, int level) {
    if (pin == SIM_POWER_KEY_PIN) sim_modem_power_key(level);
}

bool SimBoard::ok() const {
    return laid_out_ && modem.ok() && gpio.ok() && dsp.ok() && audio.ok() && agent.ok();
}

bool SimBoard::control(const std::string &line) {
    const int fd = open(root_path("/etc/ipin").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string bytes = line + "\n";
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}
