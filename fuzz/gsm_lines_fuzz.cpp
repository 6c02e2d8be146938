// Arbitrary bytes from the GSM module, cut into arbitrary read sizes, through line assembly
// and the response parser, with the module's timers running in between.  The input's first
// octet chooses the state the lines meet (a call ringing, a response awaited, an SMS send in
// progress, incoming calls refused); then each control octet gives the size of the next
// read (1 to 64 octets) and whether virtual time moves on after it (0.5 s, or 15 s up to 90 s in
// all).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/line_channel.h"
#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "gsm/serial_console.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

// Long jumps of time cost a timer callback per second; four of them reach the 60 s limits.
constexpr uint64_t MAX_ADVANCE_MS = 90000;

LineChannel channel;
int refuse_incoming = 0;

int channel_event(LineChannel *, const char *, const char *) {
    return 0;
}

constexpr EventBinding<LineChannel> channel_state[] = {
    {"GSMIncoming", channel_event}, {"GSMIdle", channel_event},     {"GSMInCalling", channel_event},
    {"GSMInUsed", channel_event},   {"GSMDropCall", channel_event}, {nullptr, nullptr},
};

// What reaches the upper layers must be bounded text.
int to_agent(LineChannel *, const char *text, int len) {
    if (static_cast<int>(strnlen(text, 64)) != len) std::abort();
    return len;
}
int disable_in() {
    return refuse_incoming;
}
void sms_line(LineChannel *, const char *pdu_line) {
    if (strnlen(pdu_line, 2048) > 1024) std::abort();
}

// A root of its own, with the serial port standing for a device that swallows every write.
void prepare_root() {
    char pattern[] = "/dev/shm/ata-fuzz-gsm-XXXXXX";
    char fallback[] = "/tmp/ata-fuzz-gsm-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (dir == nullptr) dir = mkdtemp(fallback);
    if (dir == nullptr) std::abort();
    set_root_dir(dir);
    const std::string dev = std::string(dir) + "/dev";
    if (mkdir(dev.c_str(), 0700) != 0 || symlink("/dev/null", (dev + "/ttyS0").c_str()) != 0)
        std::abort();
    log_set_threshold(0);
}

void arrange(uint8_t flags) {
    GsmModule *module = gsm_current();
    refuse_incoming = flags & 0x08;
    channel.gsm_ringing = flags & 0x01;
    channel.voip_offhook = (flags >> 4) & 0x01;
    if ((flags & 0x02) != 0) emit_event_to_gsm("GSMPWL", nullptr);  // idle
    if ((flags & 0x04) != 0) module->wait_msg = strdup((flags & 0x20) != 0 ? "AT+CMGS" : "+COPS");
    if ((flags & 0x40) != 0) module->echoed = 1;
    module->retry = 3;
    module->pdu_len = 18;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (prepare_root(), true);
    (void)ready;
    gsm_reset_for_tests();
    loop_use_virtual_clock();
    gsm_set_peers({to_agent, disable_in, nullptr, nullptr, sms_line, nullptr});
    std::free(channel.caller_id);
    channel = LineChannel{};
    ata_state_machine_init(&channel.sm);
    ata_load_state(&channel, "FUZZ STATE", channel_state, -1, 0, nullptr);
    if (gsm_init(&channel) == nullptr) std::abort();
    if (size == 0) return 0;
    arrange(data[0]);
    size_t at = 1;
    uint64_t advanced = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        const size_t length = std::min<size_t>((control & 0x3f) + 1u, size - at);
        tty_feed(&channel, reinterpret_cast<const char *>(data + at), length);
        at += length;
        if ((control & 0x40) != 0) loop_advance(500);
        if ((control & 0x80) != 0 && advanced < MAX_ADVANCE_MS) {
            loop_advance(15000);
            advanced += 15000;
        }
    }
    return 0;
}
