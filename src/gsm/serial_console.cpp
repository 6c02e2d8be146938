#include "gsm/serial_console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gsm/at_log.h"
#include "gsm/at_parser.h"
#include "gsm/gsm_globals.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

// Opens and sets up the port, watched with `channel` as the context of its lines.
int open_port(LineChannel *channel) {
    GsmGlobals &g = gsm_globals();
    // Non-blocking, so that neither a read nor a write can hold up the loop.
    const int fd = device_open(TTY_PATH, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror("open /dev/ttyS0");
        return -1;
    }
    g.tty_fd = fd;
    g.tty_context = channel;
    set_tty_bps(B9600);
    register_sock(fd, 1, channel, tty_callback);
    return fd;
}

void close_port() {
    GsmGlobals &g = gsm_globals();
    if (g.tty_fd >= 0) {
        unregister_sock(g.tty_fd);
        device_close(g.tty_fd);
    }
    g.tty_fd = -1;
    line_assembler_reset(&g.assembler);
}

// Errors after which the descriptor gives nothing but the same error again: the device is
// gone (a hung-up terminal, a USB module that re-enumerated).
bool is_lasting_read_error(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

// The port hung up: it is closed at once (a hung-up descriptor stays readable for ever) and
// the module restarted, which opens it again.
// `error`: what the read gave, or EIO (a hung-up terminal's) for the descriptor's error bit.
void port_hung_up(int error) {
    errno = error;
    ATA_LOG(1, "SYS ERROR: %m");
    ATA_LOG(3, "CHECK POINT: %s hung up, closed until the module restarts", TTY_PATH);
    close_port();
    stop_timer(gsm_globals().tty_timer);
    emit_event_to_gsm("GSMDiscnt", nullptr);
}

}  // namespace

int tty_init(LineChannel *channel) {
    GsmGlobals &g = gsm_globals();
    if (g.tty_fd >= 0) return 0;
    g.bytes_read = 0;
    g.bytes_written = 0;
    return open_port(channel);
}

int tty_reopen() {
    GsmGlobals &g = gsm_globals();
    if (g.tty_context == nullptr) return -1;  // never opened: there is nothing to reopen
    close_port();
    return open_port(g.tty_context);
}

void set_tty_bps(unsigned speed) {
    GsmGlobals &g = gsm_globals();
    line_assembler_reset(&g.assembler);
    // A simulated port (a host's stand-in served by the device layer) has no line settings.
    if (device_is_simulated(g.tty_fd)) return;
    termios settings{};
    if (tcgetattr(g.tty_fd, &settings) != 0) ATA_LOG(1, "SYS ERROR: %m");
    // Raw bytes: no input or output processing, no echo, no line editing.
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    // Exactly the speed, 8 data bits, receiver on, modem control lines ignored (no parity,
    // one stop bit, no hang-up on close).  The control characters stay as they were.
    settings.c_cflag = static_cast<tcflag_t>(speed) | CS8 | CREAD | CLOCAL;
    cfsetispeed(&settings, static_cast<speed_t>(speed));
    cfsetospeed(&settings, static_cast<speed_t>(speed));
    if (tcsetattr(g.tty_fd, TCSANOW, &settings) != 0) ATA_LOG(1, "SYS ERROR: %m");
    tcflush(g.tty_fd, TCIFLUSH);
}

namespace {

void parse_line(void *context, char *line) {
    parse_tty_info(static_cast<LineChannel *>(context), line);
}

}  // namespace

void tty_feed(LineChannel *context, const char *bytes, size_t size) {
    line_assembler_feed(&gsm_globals().assembler, bytes, size, parse_line, context);
}

void tty_callback(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) != 0) {
        char bytes[TTY_READ_SIZE];
        const ssize_t got = device_read(fd, bytes, sizeof bytes);
        if (got < 0 && is_lasting_read_error(errno)) {
            port_hung_up(errno);
            return;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ATA_LOG(1, "SYS ERROR: %m");
        if (got > 0) {
            gsm_globals().bytes_read += static_cast<uint64_t>(got);
            tty_feed(static_cast<LineChannel *>(context), bytes, static_cast<size_t>(got));
        }
    }
    // A hang-up or a lasting error on the descriptor.
    if ((events & LOOP_EV_ERROR) != 0 && gsm_globals().tty_fd == fd) port_hung_up(EIO);
}

int gsm_write(const char *text) {
    if (text == nullptr || text[0] == '\0') return 0;
    GsmGlobals &g = gsm_globals();
    char line[TTY_WRITE_MAX];
    // A longer text is cut so that it, CR and LF fit.
    const size_t length = strnlen(text, sizeof line - 3);
    std::memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    line[length + 2] = '\0';
    at_debug_log(line);
    const ssize_t written = device_write(g.tty_fd, line, length + 2);
    if (written <= 0) return 0;  // write errors are covered by the waits and the silence timer
    g.bytes_written += static_cast<uint64_t>(written);
    return static_cast<int>(written);
}

void tty_restart_silence_timer(LineChannel *context) {
    GsmGlobals &g = gsm_globals();
    if (g.tty_timer == nullptr)
        g.tty_timer = create_timer(TTY_SILENCE_MS, context, gsm_no_response);
    start_timer(g.tty_timer, -1);
}

void gsm_no_response(void *) {
    stop_timer(gsm_globals().tty_timer);
    emit_event_to_gsm("GSMDiscnt", nullptr);
}

int no_carrier_in_waiting_answer_reboot() {
    const char *value = getsyscfg("NO_CARRIER_REBOOT");
    return value != nullptr && std::strcmp(value, "1") == 0 ? 1 : 0;
}

void tty_close() {
    GsmGlobals &g = gsm_globals();
    close_port();
    g.tty_context = nullptr;
    destroy_timer(g.tty_timer);
    g.tty_timer = nullptr;
}
