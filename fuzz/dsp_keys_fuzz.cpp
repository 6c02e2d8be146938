// The DSP's event records from "/dev/vpdspctl%d", through the channel's device callback
// (fxo_callback) to the key events of the call states: the caller's dialling, passwords, star
// commands and keys relayed during a call, reached with the module's network events and the
// agent's datagrams, time moving on between the records (board/fuzz_play.h).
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
    return fuzz_run_calls(data, size, {DSP_RECORD, DSP_RECORD, ADVANCE, MODULE_EVENT, AGENT});
}
