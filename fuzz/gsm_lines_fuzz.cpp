// The GSM module's output on the serial port, through the port's input callback, line
// assembly and the response parser, to the module and the channel of the whole daemon: in
// every module state (start-up, idle, dialling, a call ringing, a call up) and every call
// state, reached with the module's network events and the agent's datagrams, with time moving
// on between the records (board/fuzz_play.h).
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
    return fuzz_run_calls(data, size, {MODULE_BYTES, MODULE_BYTES, MODULE_EVENT, ADVANCE, AGENT});
}
