// Device layer: the only code that opens device paths and issues ioctls on them.
//
// On the board a device path is a character device.  On a host (see the README) the same
// path under the root is a Unix SOCK_SEQPACKET socket served by the simulator; the device
// layer then speaks the simulated-device protocol: IOCTL and WRITE messages towards the
// simulator, READ and STATE messages from it, each with an 8-byte header of two 32-bit
// little-endian words (kind, request).
//
// A simulated device never holds the event loop: its connection is non-blocking whatever the
// open's flags say.  An open whose connect cannot complete at once fails (EAGAIN), a read that
// finds nothing waiting fails with EAGAIN, and a write or ioctl that finds the connection full
// (a simulator that stopped reading) fails with EAGAIN; the caller's failure path handles it,
// as it would a driver's error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

enum SimMessageKind : uint32_t {
    SIM_IOCTL = 1,
    SIM_WRITE = 2,
    SIM_READ = 3,
    SIM_STATE = 4,
};

// The request whose answer comes from the simulator's last STATE message.
constexpr uint32_t SIM_STATE_REQUEST = 0x40045652u;
constexpr size_t SIM_HEADER_SIZE = 8;
// Largest message the device layer sends or accepts (header included).
constexpr size_t SIM_MAX_MESSAGE = 4096;

// Opens the fixed path `fixed_path` (resolved under the root) with open(2) flags `flags`, and
// O_NOCTTY: a terminal opened here never becomes the process's controlling terminal.  A
// descriptor, or -1 with errno set.
int device_open(const char *fixed_path, int flags);

// Issues `request` with the argument record `arg` of `size` bytes (a 32-bit value, the pin
// configuration record, the input-state record).  The driver sees a pointer to the record; a
// simulator sees its bytes and, for SIM_STATE_REQUEST, the record is filled from the last
// STATE.  0, or -1 with errno set.
int device_ioctl(int fd, uint32_t request, void *arg, size_t size);

// Reads into `buffer`.  From a simulator: the payload of the next READ message, cut to
// `size`; a read that finds only STATE messages returns 0.  Once the simulator has closed
// the connection, -1 with EIO (a failing driver); ioctls and writes then fail with EPIPE.
ssize_t device_read(int fd, void *buffer, size_t size);
// To a simulator: one WRITE message; more than fits in one message is taken in part; -1 with
// EAGAIN while the connection is full.
ssize_t device_write(int fd, const void *buffer, size_t size);
int device_close(int fd);

// True when `fd` was opened by device_open on a simulated device.
bool device_is_simulated(int fd);

// Forgets every simulated connection (descriptors are left as they are); for tests.
void device_reset();
