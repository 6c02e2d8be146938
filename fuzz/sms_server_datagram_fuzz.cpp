// The SMS server client's datagrams: arbitrary requests from the configured server, with
// time passing and send results arriving between them.  The input is cut at 0xFF octets into
// steps: a step beginning with 0xFE moves time on (its next octet in seconds), one beginning
// with 0xFD reports a send result (its next octet's low bit: failed), any other is one
// datagram.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "sms/sms_client.h"

namespace {

constexpr uint8_t STEP_END = 0xFF;
constexpr uint8_t STEP_TIME = 0xFE;
constexpr uint8_t STEP_RESULT = 0xFD;
constexpr uint16_t SERVER_PORT = 9;

sockaddr_in server_address() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(SERVER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void step(SmsClient *client, const uint8_t *data, size_t size) {
    if (size >= 2 && data[0] == STEP_TIME) {
        loop_advance(static_cast<uint64_t>(data[1]) * 1000);
    } else if (size >= 2 && data[0] == STEP_RESULT) {
        report_sms_sending_state(data[1] & 1);
    } else {
        sms_client_datagram(client, reinterpret_cast<const char *>(data), static_cast<int>(size),
                            server_address());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        log_set_threshold(0);
        // The client prints its socket number at each start.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return false;
        loop_use_virtual_clock();
        return true;
    }();
    (void)ready;
    // A fresh client on a port of the system's choice, its answers going to the discard port.
    sms_reset_for_tests();
    SmsClient *client = sms_cli_init(0, SMS_MAX_SENDS, "127.0.0.1", SERVER_PORT, "fuzz", "pw", 4);
    if (client == nullptr) return 0;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != STEP_END) continue;
        step(client, data + start, i - start);
        if (client->count > client->maximum) __builtin_trap();
        start = i + 1;
    }
    loop_advance(200 * 1000);
    sms_reset_for_tests();
    return 0;
}
