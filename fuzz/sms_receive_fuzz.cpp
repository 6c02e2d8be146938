// Received SMS: "+CMT" headers and PDU lines from the module, through the serial port's
// callback and the parser to the SMS reception (decoding, the reassembly of long messages, the
// administrator's commands, SMS dial, the relay to the agent and its answers), in every SMS
// mode the first octet chooses, with a module that takes the replies' PDUs and time moving on
// between the records (board/fuzz_play.h).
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
    return fuzz_run_calls(data, size, {SMS_PDU, SMS_PDU, ADVANCE, MODULE_EVENT, AGENT});
}
