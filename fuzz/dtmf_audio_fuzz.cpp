// Audio frames read from "/dev/vpdsp1", through the detector's device callback to the DTMF
// detector (which keeps its state from frame to frame) and the keys and mutes it reports to
// the channel of line 0, during calls reached with the module's network events and the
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
    return fuzz_run_calls(data, size,
                          {AUDIO_FRAME, AUDIO_FRAME, AUDIO_FRAME, ADVANCE, MODULE_EVENT, AGENT});
}
