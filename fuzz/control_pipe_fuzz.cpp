// Writes into the control pipe "/etc/ipin", through the pipe's input callback to the control
// lines: network and cable events for the channels, AT commands for the module's queue (which
// the module answers), debug and state requests; time moving on between the records
// (board/fuzz_play.h).
#include <cstddef>
#include <cstdint>

#include "board/fuzz_daemon.h"
#include "board/fuzz_play.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using enum FuzzInput;
    return fuzz_run_calls(data, size, {PIPE, PIPE, MODULE_EVENT, ADVANCE, AGENT});
}
