// Audio frames read from "/dev/vpdsp1", through the detector's device callback to the DTMF
// detector (which keeps its state from frame to frame) and the keys and mutes it reports to
// the channel of line 0, during calls reached with the module's network events and the
// agent's datagrams, time moving on between the records (board/fuzz_play.h).  The input's
// first octet chooses the detector's resonators: bit 0 the scalar form that a board without
// vector instructions runs (the 32-bit ARM board), else the vector form where the machine has
// it; the choice is undone after the input.
#include <cstddef>
#include <cstdint>

#include "board/fuzz_daemon.h"
#include "board/fuzz_play.h"
#include "media/dtmf_resonators.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using enum FuzzInput;
    if (size == 0) return 0;
    const DtmfLanes lanes = dtmf_lanes();
    dtmf_use_lanes((data[0] & 1) != 0 ? DtmfLanes::SCALAR : DtmfLanes::VECTOR);
    fuzz_run_calls(data + 1, size - 1,
                   {AUDIO_FRAME, AUDIO_FRAME, AUDIO_FRAME, ADVANCE, MODULE_EVENT, AGENT});
    dtmf_use_lanes(lanes);
    return 0;
}
