/*
 * Keeps one loop-served SimDevice per line, builds the event records sent to it and picks the
 * ioctls out of its log. The line number is the index into devices_, and one out of range throws
 * from at().
 */
#include "sim/sim_dsp_control.h"

#include <cstdio>

#include "platform/device.h"
#include "platform/paths.h"

namespace {

constexpr size_t EVENT_RECORD_SIZE = 128;
constexpr size_t KEY_OFFSET = 6;

// Reads bytes 0 to 3, so the vector must hold at least four; requests() checks the size before it
// calls.
uint32_t le32(const std::vector<uint8_t> &bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

SimDspControl::SimDspControl(int lines) {
    for (int line = 0; line < lines; ++line) {
        char fixed[64];
        std::snprintf(fixed, sizeof fixed, "/dev/vpdspctl%d", line);
        devices_.push_back(std::make_unique<SimDevice>(root_path(fixed), SimServe::ON_LOOP));
    }
}

bool SimDspControl::ok() const {
    for (const auto &device : devices_)
        if (!device->ok()) return false;
    return true;
}

bool SimDspControl::key(int line, int code, uint32_t flags) {
    std::vector<uint8_t> bytes(EVENT_RECORD_SIZE, 0);
    // The event type replaces the low byte of the flags: 0x1000 gives the word 0x10EA, stored as
    // EA 10 00 00.
    const uint32_t word = (flags & ~0xFFu) | SIM_DSP_KEY_EVENT;
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(word >> 8 * i);
    bytes[KEY_OFFSET] = static_cast<uint8_t>(code);
    return record(line, bytes);
}

bool SimDspControl::record(int line, const std::vector<uint8_t> &bytes) {
    SimDevice &dsp = device(line);
    // A connection still waiting must be accepted first, or send_read would find none and return
    // false.
    dsp.serve();
    return dsp.send_read(bytes);
}

std::vector<SimDspRequest> SimDspControl::requests(int line) {
    SimDevice &dsp = device(line);
    dsp.serve();
    std::vector<SimDspRequest> out;
    for (const SimMessage &message : dsp.log()) {
        // An ioctl with any other payload size is left out here, though device(line).log() still
        // shows it.
        if (message.kind != SIM_IOCTL || message.payload.size() != 4) continue;
        out.push_back({message.time_ms, message.request, le32(message.payload)});
    }
    return out;
}

std::vector<uint32_t> SimDspControl::values(int line, uint32_t request) {
    std::vector<uint32_t> out;
    for (const SimDspRequest &entry : requests(line))
        if (entry.request == request) out.push_back(entry.value);
    return out;
}

void SimDspControl::clear(int line) {
    SimDevice &dsp = device(line);
    dsp.serve();
    dsp.clear_log();
}
