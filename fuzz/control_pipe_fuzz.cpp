// Fuzz target for the control pipe: any bytes of one read (up to 1024) cut into control lines
// and handled, with a channel on line 0 for the lines that visit the channels.
#include <cstddef>
#include <cstdint>

#include "fuzz_channel.h"
#include "platform/event_loop.h"
#include "voip/control_pipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_channel();
    if (size > CONTROL_READ_SIZE) return 0;
    handle_control_input(reinterpret_cast<const char *>(data), size);
    loop_advance(1000);
    fuzz_drain_agent();
    return 0;
}
