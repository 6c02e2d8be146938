// Keys from the DSP control device and from the in-band DTMF detector.
#include <cerrno>
#include <cstdint>

#include "channel/channel_state.h"
#include "channel/fxo_channel.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/process_end.h"

namespace {

struct KeyEvent {
    char text;
    const char *event;
};

// Expects a code from 0 to 11, which fxo_channel_processKey ensures; 7 gives the text '7' with
// "DTMFKeyPress".
KeyEvent key_event(int code) {
    if (code == KEY_STAR) return {'*', "StarKeyPress"};
    if (code == KEY_POUND) return {'#', "PoundKeyPress"};
    return {static_cast<char>('0' + code), "DTMFKeyPress"};
}

// Each octet is widened before the shift, as a top octet of 0x80 or more would not fit a signed
// int. The octets EA 10 00 00 give 0x10EA, which has the ignore flag set.
uint32_t le32(const uint8_t *bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A read that failed for real (not "nothing there yet"); the process ends on the failure that
// follows DSP_READ_FAILURES_SURVIVED of them in a row.
void count_read_failure() {
    int &failures = channel_globals().dsp_read_failures;
    if (failures >= DSP_READ_FAILURES_SURVIVED) {
        ATA_LOG(1, "SYS ERROR: %m");
        end_process(-1);
    }
    ++failures;
}

}  // namespace

void fxo_callback(void *context, int events, int fd) {
    uint8_t record[DSP_EVENT_READ_SIZE] = {};
    const ssize_t length = device_read(fd, record, sizeof record);
    if (length < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) count_read_failure();
        return;
    }
    // Any successful read ends the row of failures, even one too short to hold an event.
    channel_globals().dsp_read_failures = 0;
    if ((events & LOOP_EV_READABLE) == 0 || static_cast<size_t>(length) < DSP_EVENT_MIN_SIZE)
        return;
    if (record[0] != DSP_EVENT_KEY || (le32(record) & DSP_EVENT_IGNORE_FLAG) != 0) return;
    auto *channel = static_cast<FxoChannel *>(context);
    // The log shows two octets, the key only the first: 5 followed by 1 is logged as 261 but
    // handled as key 5.
    const int logged = record[DSP_EVENT_KEY_OFFSET] | record[DSP_EVENT_KEY_OFFSET + 1] << 8;
    if (fxo_password_entry(channel))
        ATA_LOG(4, "dtmf detected: *");
    else
        ATA_LOG(4, "dtmf detected: %d", logged);
    fxo_channel_processKey(channel, record[DSP_EVENT_KEY_OFFSET]);
}

void fxo_channel_processKey(FxoChannel *channel, int key) {
    const int code = key & 0xFF;
    if (code > KEY_POUND || channel->ignore_dsp_keys != 0) return;
    // Read before the event is emitted, because a handler may leave the password state and the key
    // would then be logged in clear.
    const bool secret = fxo_password_entry(channel);
    const KeyEvent key_press = key_event(code);
    // Lives only during this call, so a handler that keeps the key must copy it.
    const char argument[2] = {key_press.text, '\0'};
    ata_emit_event(channel, key_press.event, argument);
    if (secret)
        ATA_LOG(4, "key=* *");
    else
        ATA_LOG(4, "key=%d %c", code, key_press.text);
}
