#include "support/fresh_process_state.h"

#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "core/heap.h"
#include "core/state_machine.h"
#include "daemon/startup.h"
#include "daemon/status_publish.h"
#include "device/auto_reboot.h"
#include "device/gpio.h"
#include "device/led.h"
#include "dialplan/digit_map.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process_end.h"
#include "platform/status_keys.h"
#include "sms/pdu_buffers.h"
#include "sms/sms_client.h"
#include "voip/voip_state.h"

namespace {

struct StateReset {
    const char *what;
    void (*reset)();
};

void reset_log() {
    log_set_sink(nullptr);
    log_set_target(LOG_TO_STDERR, "test");
    log_set_threshold(test_log_threshold());
}

void reset_store() {
    syscfg_close();
    syscfg_set_busy_timeout_ms(SYSCFG_DEFAULT_BUSY_TIMEOUT_MS);
    set_root_dir("/");
}

// Every subsystem's process-wide state, in the order of building: the loop before the media,
// whose reset forgets the timers of the old loop.  The daemon's subsystems come first, top
// down (reset_daemon_subsystems), because they release what the loop holds.
constexpr StateReset STATE_RESETS[] = {
    {"log", reset_log},
    {"daemon subsystems", ata_release},
    {"event loop", loop_use_virtual_clock},
    {"configuration store", reset_store},
    {"held status values", status_keys_reset},
    {"process end", [] { set_process_end_handler(nullptr); }},
    {"simulated devices", device_reset},
    {"channel registry", coordinator_init},
    {"state load observer", [] { state_machine_set_load_observer(nullptr, nullptr); }},
    {"core heap", [] { core_heap_set_failure_hook(nullptr); }},
    {"digit map", reset_digit_map},
    {"PDU buffers", pdu_buffers_reset},
    {"media", audio_reset_for_tests},
    {"GSM module", gsm_reset_for_tests},
    {"group mode", group_reset_for_tests},
};

}  // namespace

void reset_process_state() {
    for (const StateReset &state : STATE_RESETS) state.reset();
}
