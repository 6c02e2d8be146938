#include "platform/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr size_t SIM_MAX_PAYLOAD = SIM_MAX_MESSAGE - SIM_HEADER_SIZE;
// One read or one drain takes at most this many messages, so that a simulator sending STATE
// without pause cannot hold the process inside one call.
constexpr int SIM_MESSAGES_PER_CALL = 64;

// What the device layer keeps about one connection to a simulated device.
struct SimConnection {
    std::vector<uint8_t> state;  // payload of the last STATE; empty before the first
};

struct DeviceTable {
    std::unordered_map<int, SimConnection> simulated;  // keyed by descriptor
};

DeviceTable &device_table() {
    static DeviceTable table;
    return table;
}

void put_le32(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t get_le32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// The connection to a simulator, non-blocking whatever `flags` say: a simulator that lags
// must never hold the event loop, so a connect that cannot complete at once (the simulator
// has stopped accepting) fails the open, and a write to a full connection fails with EAGAIN.
int connect_simulated(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int saved_errno = errno;
        close(fd);
        errno = saved_errno;
        return -1;
    }
    device_table().simulated[fd] = SimConnection{};
    return fd;
}

// Sends one message of `kind` without waiting; the payload size, or -1 with errno set (EAGAIN
// when the simulator has not taken enough of the earlier ones).
ssize_t send_message(int fd, uint32_t kind, uint32_t request, const void *payload, size_t size) {
    uint8_t header[SIM_HEADER_SIZE];
    put_le32(header, kind);
    put_le32(header + 4, request);
    iovec parts[2] = {{header, sizeof header}, {const_cast<void *>(payload), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = size > 0 ? 2 : 1;
    const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) return -1;
    if (static_cast<size_t>(sent) != sizeof header + size) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool peer_has_closed(int fd) {
    pollfd watch{fd, POLLIN | POLLRDHUP, 0};
    return poll(&watch, 1, 0) == 1 && (watch.revents & (POLLHUP | POLLRDHUP)) != 0;
}

// Takes the next message off the connection into `bytes` (SIM_MAX_MESSAGE long).  Its full
// length (above SIM_MAX_MESSAGE when it was cut), or -1 with errno set: EIO once the
// simulator has closed the connection, as a failing driver would give.
ssize_t receive_message(int fd, uint8_t *bytes, int flags) {
    const ssize_t length = recv(fd, bytes, SIM_MAX_MESSAGE, flags | MSG_TRUNC);
    if (length == 0 && peer_has_closed(fd)) {
        errno = EIO;
        return -1;
    }
    return length;
}

enum class MessageUse { READ_DATA, CONSUMED };

// Looks at one message from the simulator: a READ is for the reader; a STATE is stored;
// anything else is dropped.
MessageUse absorb_message(int fd, const uint8_t *bytes, size_t length) {
    if (length < SIM_HEADER_SIZE) {
        ATA_LOG(4, "device fd=%d: short message of %zu bytes dropped", fd, length);
        return MessageUse::CONSUMED;
    }
    if (length > SIM_MAX_MESSAGE) {
        ATA_LOG(4, "device fd=%d: message of %zu bytes over %zu dropped", fd, length,
                SIM_MAX_MESSAGE);
        return MessageUse::CONSUMED;
    }
    const uint32_t kind = get_le32(bytes);
    const uint32_t request = get_le32(bytes + 4);
    if (kind == SIM_READ) return MessageUse::READ_DATA;
    const auto found = device_table().simulated.find(fd);
    if (kind == SIM_STATE && request == SIM_STATE_REQUEST &&
        found != device_table().simulated.end()) {
        found->second.state.assign(bytes + SIM_HEADER_SIZE, bytes + length);
        return MessageUse::CONSUMED;
    }
    ATA_LOG(4, "device fd=%d: message kind %" PRIu32 " request 0x%" PRIx32 " dropped", fd, kind,
            request);
    return MessageUse::CONSUMED;
}

// Takes the STATE messages waiting at the front of the connection, without blocking.  It
// stops at anything else, so a READ stays queued for its read (and the descriptor stays
// readable for the event loop).
void drain_states(int fd) {
    for (int taken = 0; taken < SIM_MESSAGES_PER_CALL; ++taken) {
        uint8_t header[SIM_HEADER_SIZE];
        const ssize_t length = recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
        if (length < static_cast<ssize_t>(SIM_HEADER_SIZE)) return;
        if (get_le32(header) != SIM_STATE) return;
        uint8_t bytes[SIM_MAX_MESSAGE];
        const ssize_t received = receive_message(fd, bytes, MSG_DONTWAIT);
        if (received < 0) return;
        absorb_message(fd, bytes, static_cast<size_t>(received));
    }
}

int ioctl_simulated(int fd, uint32_t request, void *arg, size_t size) {
    if (size > SIM_MAX_PAYLOAD) {
        errno = EINVAL;
        return -1;
    }
    if (send_message(fd, SIM_IOCTL, request, arg, size) < 0) return -1;
    if (request != SIM_STATE_REQUEST || size == 0) return 0;
    drain_states(fd);
    const auto found = device_table().simulated.find(fd);
    if (found == device_table().simulated.end()) return 0;
    const std::vector<uint8_t> &state = found->second.state;
    const size_t copied = std::min(size, state.size());
    auto *record = static_cast<uint8_t *>(arg);
    if (copied > 0) std::memcpy(record, state.data(), copied);
    std::memset(record + copied, 0, size - copied);
    return 0;
}

// The next READ payload, cut to `size`.  Messages without data for the reader are consumed
// on the way; a read that meets only such messages gives 0, and one that meets nothing at all
// fails with EAGAIN.
ssize_t read_simulated(int fd, void *buffer, size_t size) {
    uint8_t bytes[SIM_MAX_MESSAGE];
    bool consumed = false;
    for (int taken = 0; taken < SIM_MESSAGES_PER_CALL; ++taken) {
        const ssize_t length = receive_message(fd, bytes, MSG_DONTWAIT);
        if (length < 0) return consumed ? 0 : -1;
        if (absorb_message(fd, bytes, static_cast<size_t>(length)) == MessageUse::READ_DATA) {
            const size_t copied = std::min(static_cast<size_t>(length) - SIM_HEADER_SIZE, size);
            if (copied > 0) std::memcpy(buffer, bytes + SIM_HEADER_SIZE, copied);
            return static_cast<ssize_t>(copied);
        }
        consumed = true;
    }
    return 0;
}

}  // namespace

int device_open(const char *fixed_path, int flags) {
    if (fixed_path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    const std::string path = root_path(fixed_path);
    struct stat info {};
    int fd = -1;
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        fd = connect_simulated(path);
    } else {
        // A terminal (the serial port) never becomes the process's controlling terminal.
        fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
        // The number may have belonged to a simulated connection closed without device_close.
        if (fd >= 0) device_table().simulated.erase(fd);
    }
    if (fd < 0) {
        // The caller's own line gives the error alone: this one says which device it was.
        const int error = errno;
        ATA_LOG(2, "FAILED: device %s: %s", path.c_str(), std::strerror(error));
        errno = error;
    }
    return fd;
}

int device_ioctl(int fd, uint32_t request, void *arg, size_t size) {
    if (arg == nullptr && size > 0) {
        errno = EFAULT;
        return -1;
    }
    if (!device_is_simulated(fd)) return ioctl(fd, request, arg);
    return ioctl_simulated(fd, request, arg, size);
}

ssize_t device_read(int fd, void *buffer, size_t size) {
    if (buffer == nullptr && size > 0) {
        errno = EFAULT;
        return -1;
    }
    if (!device_is_simulated(fd)) return read(fd, buffer, size);
    return read_simulated(fd, buffer, size);
}

ssize_t device_write(int fd, const void *buffer, size_t size) {
    if (buffer == nullptr && size > 0) {
        errno = EFAULT;
        return -1;
    }
    if (!device_is_simulated(fd)) return write(fd, buffer, size);
    // Like a driver with a bounded buffer, a longer write is taken in part.
    return send_message(fd, SIM_WRITE, 0, buffer, std::min(size, SIM_MAX_PAYLOAD));
}

int device_close(int fd) {
    device_table().simulated.erase(fd);
    return close(fd);
}

bool device_is_simulated(int fd) {
    return device_table().simulated.count(fd) != 0;
}

void device_reset() {
    device_table().simulated.clear();
}
