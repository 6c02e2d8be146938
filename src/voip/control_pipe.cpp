#include "voip/control_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "voip/line_splitter.h"
#include "voip/voip_state.h"

namespace {

// The pipe at `path`, made when absent.  False (logged) when that fails or when something
// else than a pipe is there.
bool make_pipe(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT || mkfifo(path.c_str(), CONTROL_PIPE_MODE) != 0) {
            ATA_LOG(1, "SYS ERROR: %m");
            return false;
        }
        return true;
    }
    if (!S_ISFIFO(info.st_mode)) {
        ATA_LOG(2, "FAILED: %s is not a named pipe", path.c_str());
        return false;
    }
    return true;
}

// Opens the pipe without blocking; the descriptor, or -1 (logged).  What is opened is checked
// again, so that a file put in the pipe's place in the meantime is refused too.
int open_pipe(const std::string &path, int flags) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        ATA_LOG(2, "FAILED: %s is not a named pipe", path.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

// End of file: the last writer went away, so the daemon holds no writing end.  It takes one
// now; without it the pipe would report end of file at every turn of the loop, and it is no
// longer watched.
void keep_pipe_open(int fd) {
    VoipState &state = voip_state();
    if (state.ipin_write_fd < 0)
        state.ipin_write_fd =
            open(root_path(CONTROL_PIPE_PATH).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (state.ipin_write_fd >= 0) return;
    ATA_LOG(1, "SYS ERROR: %m");
    unregister_sock(fd);
}

void handle_line(void *, char *line) {
    process_ipin_info(line);
}

}  // namespace

int ipin_callback_init() {
    const std::string path = root_path(CONTROL_PIPE_PATH);
    if (!make_pipe(path)) return -1;
    const int fd = open_pipe(path, O_RDONLY);
    if (fd < 0) return -1;
    VoipState &state = voip_state();
    state.ipin_read_fd = fd;
    // A failure of this second open is of no consequence beyond end-of-file reports.
    state.ipin_write_fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    register_sock(fd, 1, nullptr, ipin_info_callback);
    return 0;
}

void ipin_info_callback(void *, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    char buffer[CONTROL_READ_SIZE];
    const ssize_t length = read(fd, buffer, sizeof buffer);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        ATA_LOG(1, "SYS ERROR: %m");
        return;
    }
    if (length == 0) {
        keep_pipe_open(fd);
        return;
    }
    handle_control_input(buffer, static_cast<size_t>(length));
}

void handle_control_input(const char *bytes, size_t length) {
    split_lines(bytes, length, handle_line, nullptr);
}
