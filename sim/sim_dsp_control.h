// The simulated DSP control devices "/dev/vpdspctl%d", one per line: every ioctl the daemon
// issues is recorded (by the device server's timed log), key events are delivered as the
// 128-byte event records a read returns (READ), and the answer of the input-state request is
// set with STATE.  Served from the event loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_device.h"

// One ioctl with a 32-bit argument.
struct SimDspRequest {
    uint64_t time_ms;
    uint32_t request;
    uint32_t value;
};

constexpr uint32_t SIM_DSP_TONE_REQUEST = 0x40045601u;
constexpr uint32_t SIM_DSP_DETECT_MODE_REQUEST = 0x4004560Fu;
constexpr uint8_t SIM_DSP_KEY_EVENT = 0xEA;
constexpr uint32_t SIM_DSP_IGNORE_FLAG = 0x1000;

class SimDspControl {
  public:
    // Listens at "/dev/vpdspctl%d" under the root for lines 0 to `lines` - 1.
    explicit SimDspControl(int lines);

    bool ok() const;
    SimDevice &device(int line) { return *devices_.at(static_cast<size_t>(line)); }

    // A key event record: type 0xEA, `flags` in the 32-bit word at 0 (its low byte is the
    // type), key `code` at byte 6 (0-9, 10 star, 11 pound).  False when the line's device has
    // no connection.
    bool key(int line, int code, uint32_t flags = 0);
    // A record as given (any length), and an event of another type.
    bool record(int line, const std::vector<uint8_t> &bytes);

    // The requests with a 32-bit argument the daemon issued on `line`, in order, and those of
    // one request number (tones: SIM_DSP_TONE_REQUEST; key detection modes:
    // SIM_DSP_DETECT_MODE_REQUEST).
    std::vector<SimDspRequest> requests(int line);
    std::vector<uint32_t> values(int line, uint32_t request);
    void clear(int line);

    // The line's DSP goes away: its connection is closed.
    void close(int line) { device(line).close_all_connections(); }

  private:
    std::vector<std::unique_ptr<SimDevice>> devices_;
};
