#include "platform/spawn.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log.h"

namespace {

constexpr int EXIT_CANNOT_RUN = 127;

// Runs in the child between fork and exec, so only async-signal-safe calls.  Ignored
// signals would stay ignored across exec (the daemon ignores SIGCHLD and SIGPIPE), and so
// would the mask.
void restore_default_signals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        sigaction(signal_number, &standard, nullptr);  // fails harmlessly for KILL, STOP
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

pid_t spawn_program(const char *path, const char *const argv[]) {
    return spawn_program_with(path, argv, SpawnOptions{});
}

pid_t spawn_program_with(const char *path, const char *const argv[], const SpawnOptions &options) {
    if (path == nullptr || argv == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Every signal stays blocked until the child has its default dispositions: a handler of
    // the parent running in the child would act on descriptors it shares with the parent.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
        restore_default_signals();
        const int out = options.output_fd;
        if (out >= 0 && (dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0))
            _exit(EXIT_CANNOT_RUN);
        if (options.own_process_group && setpgid(0, 0) != 0) _exit(EXIT_CANNOT_RUN);
        // execv takes non-const pointers for historical reasons; it changes nothing.
        execv(path, const_cast<char *const *>(argv));
        _exit(EXIT_CANNOT_RUN);
    }
    const int fork_errno = errno;
    // Also from this side, so that the group exists when this call returns (the child's own
    // call may come later; once it has run exec, this one fails harmlessly).
    if (pid > 0 && options.own_process_group) setpgid(pid, pid);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        errno = fork_errno;
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    return pid;
}
