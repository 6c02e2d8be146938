// The SMS server's datagrams to the SMS server client, through the client's socket callback
// (the sender check, the buffer's limit), with a module that takes the PDUs of the sends and
// reports their results (the network event of a failing send among the records), time moving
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
    return fuzz_run_calls(data, size, {SMS_SERVER, SMS_SERVER, ADVANCE, MODULE_EVENT}, 1, true);
}
