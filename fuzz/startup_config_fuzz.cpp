// The configuration the daemon reads at start-up: the input is a store's worth of settings,
// lines "KEY=VALUE" (any key, any value), which the daemon starts with on a board of two
// lines; then one call each way on line 0 goes through the daemon with those settings: a GSM
// caller rings, the agent answers, the far end hangs up; the agent offers a call, the dialled
// party answers, the agent hangs up.  The servers of the group and SMS server modes are kept
// on this machine's loopback interface, whatever address the settings name (a port stays).
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/fuzz_daemon.h"
#include "board/fuzz_play.h"

namespace {

constexpr size_t SETTINGS_MAX = 64;

// The server's address on the loopback interface; a port after a ":" stays.
std::string loopback(const std::string &address) {
    const size_t colon = address.find(':');
    return "127.0.0.1" + (colon == std::string::npos ? std::string() : address.substr(colon));
}

FuzzSettings settings_of(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    FuzzSettings settings;
    size_t at = 0;
    while (at < text.size() && settings.size() < SETTINGS_MAX) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        FuzzSetting setting{line.substr(0, equals), line.substr(equals + 1)};
        if (setting.key == "GROUP_SVR" || setting.key == "SMS_SERVER")
            setting.value = loopback(setting.value);
        settings.push_back(setting);
    }
    return settings;
}

void one_call_each_way(FuzzDaemon &daemon) {
    daemon.modem().state().call = SimCall::INCOMING;
    daemon.modem().lines("RING");
    daemon.modem().lines("+CLIP: \"5551234\",145,,,,0");
    daemon.advance(3000);
    daemon.agent().answered(0);
    daemon.advance(2000);
    daemon.modem().state().call = SimCall::NONE;
    daemon.modem().lines("NO CARRIER");
    daemon.advance(4000);
    daemon.agent().dial_on_gsm(0, "5550123");
    daemon.agent().ringing(0);
    daemon.advance(3000);
    if (daemon.modem().state().call == SimCall::OUTGOING)
        daemon.modem().state().call = SimCall::ACTIVE;
    daemon.advance(3000);
    daemon.agent().hung_up(0);
    daemon.advance(4000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzDaemon daemon(2, settings_of(data, size));
    if (!daemon.bring_up()) return 0;
    one_call_each_way(daemon);
    fuzz_finish(daemon);
    return 0;
}
