// Child processes for the configuration store's tests: a pipe to talk to them and a child that
// runs a function and ends with its result.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "platform/config_store.h"
#include "platform/log.h"

// A pipe whose ends close with it.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void close_read() {
        if (read_end >= 0) close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
};

// Reads exactly `size` bytes; false at the end of the pipe.
inline bool read_exactly(int fd, void *buffer, size_t size) {
    auto *bytes = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A child process running `body`, whose result is the child's exit status.  The store of this
// process is closed before the fork, so the child opens its own.  A child still running when
// its test ends (a failed assertion) is killed.
class Child {
  public:
    explicit Child(const std::function<int()> &body) {
        syscfg_close();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            log_set_threshold(0);
            _exit(body());
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }
    void kill_now() const { kill(pid_, SIGKILL); }
    // The exit status, 128 + the signal for a killed child, -1 when there is no child.
    int wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
};

// In a child: blocks until the parent writes to or closes the pipe.
inline void wait_for_start(Pipe &start) {
    start.close_write();
    char byte = 0;
    (void)!read(start.read_end, &byte, 1);
}
