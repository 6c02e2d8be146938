// The VoIP agent's datagrams to the daemon's socket of a line, through the socket's input
// callback (the sender check, the size limit, the cutting into lines, "MSG" whole) to the
// channel's call states and the SMS relay, with a module that carries calls, on two lines,
// time moving on between the records (board/fuzz_play.h).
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
    return fuzz_run_calls(data, size, {AGENT, AGENT, MODULE_EVENT, ADVANCE}, 2);
}
