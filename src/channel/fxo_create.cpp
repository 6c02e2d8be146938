// Creating a channel, and releasing one (tests only).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "channel/admission.h"
#include "channel/call_states.h"
#include "channel/channel_state.h"
#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "core/heap.h"
#include "device/led.h"
#include "group/group_client.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "media/audio_table.h"
#include "media/dsp_audio_input.h"
#include "media/vpdsp_gpio.h"
#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "voip/ipp_callback.h"
#include "voip/line_led.h"

namespace {

// Members with no default of their own start zero or null, because the record is built with empty
// braces in the raw memory. The ones that need another starting value are then set by hand.
FxoChannel *allocate_channel() {
    void *memory = core_heap_alloc(sizeof(FxoChannel));
    if (memory == nullptr) {
        // Set here so that %m in the log line has a defined error to print.
        errno = ENOMEM;
        ATA_LOG(1, "SYS ERROR: %m");
        return nullptr;
    }
    auto *channel = new (memory) FxoChannel{};
    // 0 is a valid descriptor number, so -1 marks "not open"; fxo_release closes ctl_fd only when
    // it is 0 or more.
    channel->audio.ctl_fd = -1;
    channel->audio.data_fd = -1;
    channel->mute_request = MUTE_REQUEST_NONE;
    return channel;
}

// The memory came from core_heap_alloc, so the destructor is run by hand and a plain delete must
// not be used. What the members point to is not freed here.
void free_channel(FxoChannel *channel) {
    channel->~FxoChannel();
    core_heap_free(channel);
}

// The DSP control device, open and watched.  The descriptor, or -1.
int open_dsp_control(FxoChannel *channel, int line) {
    char path[64];
    std::snprintf(path, sizeof path, DSP_CONTROL_FORMAT, line);
    // Non-blocking, because fxo_callback reads on the event loop and one silent line must not hold
    // up the others.
    const int fd = device_open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        ATA_LOG(4, "%s:%m", path);
        return -1;
    }
    // The channel pointer comes back as the first argument of fxo_callback, so the channel must
    // stay allocated until the descriptor is unregistered.
    if (register_sock(fd, 1, channel, fxo_callback) != 0) {
        device_close(fd);
        return -1;
    }
    return fd;
}

// Unregistering comes first: once closed, the number can be given to another file, and the loop
// would then be watching the wrong one.
void close_dsp_control(int fd) {
    unregister_sock(fd);
    device_close(fd);
}

// The range is checked before the lookup, since the line number also indexes the created array
// later.
bool line_is_free(int line) {
    if (line < 0 || line >= MAX_CHANNELS) {
        ATA_LOG(2, "FAILED: line %d is not one of 0 to %d", line, MAX_CHANNELS - 1);
        return false;
    }
    if (get_channel_by_id(line) != nullptr) {
        ATA_LOG(2, "FAILED: line %d has a channel already", line);
        return false;
    }
    return true;
}

// Connects the made channel to the rest of the daemon: everything that can no longer fail.
void connect_channel(FxoChannel *channel, int fd) {
    const int line = channel->line;
    channel->audio.ctl_fd = fd;
    vpdsp_gpio_config(fd);
    register_audio(&channel->audio, line);
    register_channel(line, channel);
    // The LED may be missing; the channel then works with a null led, which the hook functions
    // test for.
    LedIndicator *led = create_led(channel->led_id);
    channel->led = led != nullptr ? &led->sm : nullptr;
    // Needs the agent link and the LED made before it, as it sends "hu" and emits "HookDown". The
    // group client is still null at this point, so it is told nothing.
    fxo_hook_down(channel);
    dtmf_encode_detect(fd, 1);
    dtmf_detect_init(channel);
    gsm_init(channel);
    channel->group_client = cli_create(channel);
    pstn_trust_list_init(channel);
    voip_trust_list_init(channel);
    ata_state_machine_init(&channel->sm);
    // The machine must be initialised before a state is loaded into it; from here on the channel
    // can take calls.
    ata_load_state(channel, FXO_IDLE_STATE_NAME, fxo_idle_state, -1, 1, nullptr);
}

}  // namespace

// Each failure undoes the steps already taken, in reverse order. Steps that cannot fail are kept
// for connect_channel, so no error path has to undo them.
FxoChannel *fxo_create(int line) {
    ATA_LOG(4, "!!! FXO create: %d!!!!", line);
    if (!line_is_free(line)) return nullptr;
    FxoChannel *channel = allocate_channel();
    if (channel == nullptr) return nullptr;
    const int fd = open_dsp_control(channel, line);
    if (fd < 0) {
        free_channel(channel);
        return nullptr;
    }
    // Set before the next two steps, which build the LED key and the socket path for this line.
    channel->line = line;
    get_fxo_io_params(channel);
    char path[64];
    std::snprintf(path, sizeof path, AGENT_SOCKET_FORMAT, line);
    if (callback_create(channel, path) == nullptr) {
        ATA_LOG(4, "FXO callback create unsuccessfully!");
        close_dsp_control(fd);
        free_channel(channel);
        return nullptr;
    }
    connect_channel(channel, fd);
    channel_globals().created[line] = channel;
    return channel;
}

void get_fxo_io_params(FxoChannel *channel) {
    char key[32];
    std::snprintf(key, sizeof key, "O_L%d_LED", channel->line + 1);
    const auto value = parse_config_number(getsyscfg(key), 0, INT64_MIN, INT64_MAX, key);
    // Only the low octet is kept, so 258 becomes LED 2. Without a value led_id keeps what it had.
    if (value) channel->led_id = static_cast<uint8_t>(*value & 0xFF);
}

void fxo_release(FxoChannel *channel) {
    if (channel == nullptr) return;
    if (get_channel_by_id(channel->line) == channel) unregister_channel(channel->line);
    FxoChannel *&created = channel_globals().created[channel->line];
    if (created == channel) created = nullptr;
    callback_release(channel->link);
    dsp_stop_music(&channel->audio);
    // The table is walked by the pump and by every stop of another line's playback.
    AudioDev *&entry = audio_table().lines[channel->line];
    if (entry == &channel->audio) entry = nullptr;
    if (channel->audio.ivr_timer != nullptr) destroy_timer(channel->audio.ivr_timer);
    if (channel->audio.ctl_fd >= 0) close_dsp_control(channel->audio.ctl_fd);
    if (LedIndicator *led = led_of(channel)) {
        ata_state_machine_release(&led->sm);
        delete led;  // create_led makes it with new
    }
    ata_state_machine_release(&channel->sm);
    std::free(channel->caller_id);
    std::free(channel->pending_dial);
    trust_lists_release(channel);
    free_channel(channel);
}

// The one set of process-wide values, made at the first call and shared by all lines.
ChannelGlobals &channel_globals() {
    static ChannelGlobals globals;
    return globals;
}

// The loop works on a copy of each pointer, so fxo_release may clear the slot meanwhile; empty
// slots are null and pass through. The assignment then resets the remaining values, such as the
// read failure count.
void channel_reset_for_tests() {
    for (FxoChannel *channel : channel_globals().created) fxo_release(channel);
    channel_globals() = ChannelGlobals{};
}
