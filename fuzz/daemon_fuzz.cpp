// The whole daemon on two lines with every outside input interleaved: the module's output
// and its network's events, the agent's datagrams, the DSP's key records and audio frames,
// the control pipe, received SMS, the SMS server's and the group's datagrams, and time
// moving on (board/fuzz_play.h).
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
    return fuzz_run_calls(data, size,
                          {MODULE_BYTES, MODULE_EVENT, AGENT, DSP_RECORD, AUDIO_FRAME, PIPE,
                           SMS_PDU, SMS_SERVER, GROUP, ADVANCE},
                          2, true);
}
