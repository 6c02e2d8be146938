/*
 * Starts the daemon as a child process, signals it and learns of its end through the event loop.
 * start() watches a process descriptor where the kernel offers one and otherwise polls with a
 * timer; both lead to reap(), which collects the status and calls on_exit_. The ended_ flag makes
 * sure the child is collected only once.
 */
#include "sim_daemon.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/spawn.h"
#include "sim_prompts.h"

namespace {

// Without descriptors for processes (an old kernel), the daemon's end is looked for this often.
constexpr uint64_t EXIT_CHECK_MS = 100;

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Called by number, so no C library wrapper is needed; a kernel without the call returns -1
    // and start() falls back to the timer.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool executable(const std::string &path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace

SimDaemon::~SimDaemon() {
    if (running()) kill_now();
    if (pidfd_ >= 0) {
        // Unregistered before it is closed, so the loop does not go on watching a number that may
        // be reused.
        unregister_sock(pidfd_);
        close(pidfd_);
    }
    if (check_timer_) destroy_timer(check_timer_);
}

bool SimDaemon::start(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &log_path, std::string &error) {
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        error = log_path + ": " + std::strerror(errno);
        return false;
    }
    // The array borrows the strings of `arguments`, and argv[0] is "ata" whatever the program's
    // path.
    std::vector<const char *> argv{"ata"};
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    SpawnOptions options;
    options.output_fd = log;
    // Only the simulator signals the daemon: a Ctrl-C or a time limit ends the simulator,
    // which then ends the daemon in order.
    options.own_process_group = true;
    pid_ = spawn_program_with(program.c_str(), argv.data(), options);
    close(log);
    if (pid_ < 0) {
        error = "cannot start " + program + ": " + std::strerror(errno);
        return false;
    }
    pidfd_ = open_pidfd(pid_);
    if (pidfd_ >= 0 && register_sock(pidfd_, 1, this, on_pidfd) == 0) return true;
    check_timer_ = create_timer(EXIT_CHECK_MS, this, on_check);
    start_timer(check_timer_, 0);
    return true;
}

// Only asks: the end is noticed later, by reap().
void SimDaemon::terminate() {
    if (!running()) return;
    asked_to_end_ = true;
    kill(pid_, SIGTERM);
}

void SimDaemon::kill_now() {
    if (!running()) return;
    asked_to_end_ = true;
    kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this blocking wait is short. on_exit_ is not called on this
    // path.
    if (waitpid(pid_, &status, 0) == pid_) {
        ended_ = true;
        signalled_ = true;
        status_ = SIGKILL;
    }
}

void SimDaemon::on_pidfd(void *context, int, int) {
    static_cast<SimDaemon *>(context)->reap();
}

void SimDaemon::on_check(void *context) {
    static_cast<SimDaemon *>(context)->reap();
}

void SimDaemon::reap() {
    if (ended_) return;
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got != pid_) return;
    ended_ = true;
    signalled_ = WIFSIGNALED(status);
    status_ = signalled_ ? WTERMSIG(status) : WEXITSTATUS(status);
    // A process descriptor stays readable once the process has ended, so the watch goes before the
    // callback runs. An exit with 3 is reported as (3, false), an end by SIGTERM as (15, true).
    if (pidfd_ >= 0) unregister_sock(pidfd_);
    if (check_timer_) stop_timer(check_timer_);
    if (on_exit_) on_exit_(status_, signalled_);
}

// The chosen path wins, then the environment's, both returned without a check; only the places
// near this program are tested for being executable. From /usr/bin the first candidate is
// /usr/sbin/ata. Empty means none was found.
std::string find_daemon_program(const std::string &chosen) {
    if (!chosen.empty()) return chosen;
    const char *from_environment = std::getenv("ATA_SIM_ATA");
    if (from_environment != nullptr && from_environment[0] != '\0') return from_environment;
    const std::string self = sim_program_dir();
    if (self.empty()) return {};
    // Where an installed tree keeps the daemon (usr/bin/ata-sim, usr/sbin/ata), where the
    // build folder has it (sim/ata-sim, daemon/ata), or beside this program.
    for (const char *relative : {"../sbin/ata", "../daemon/ata", "ata"}) {
        const std::string candidate =
            (std::filesystem::path(self) / relative).lexically_normal().string();
        if (executable(candidate)) return candidate;
    }
    return {};
}
