#include "daemon/startup.h"

#include <ctime>

#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "daemon/call_history.h"
#include "daemon/call_watch.h"
#include "daemon/config_check.h"
#include "daemon/end_calls.h"
#include "daemon/status_clock.h"
#include "daemon/status_publish.h"
#include "device/auto_reboot.h"
#include "device/gpio.h"
#include "device/led.h"
#include "dialplan/digit_map.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "media/audio_dev.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process_end.h"
#include "platform/status_keys.h"
#include "sms/sms_client.h"
#include "voip/control_pipe.h"
#include "voip/ipp_callback.h"
#include "voip/voip_state.h"

namespace {

// The DSP control descriptor of line 0, for the GPIO input poll; -1 without a line 0.
int line0_control_fd() {
    LineChannel *channel = get_channel_by_id(0);
    return channel != nullptr ? fxo_of(channel)->audio.ctl_fd : -1;
}

int start_subsystems() {
    status_clock_anchor(static_cast<int64_t>(std::time(nullptr)));
    call_watch_start();
    connect_subsystems();
    log_config_faults();
    coordinator_init();
    audio_dev_init();
    ata_auto_reboot_init();
    if (gpio_init() < 0) {
        ATA_LOG(1, "FAILED: the GPIO device %s cannot be opened: the daemon ends",
                root_path(GPIO_DEVICE_PATH).c_str());
        ATA_LOG(4, "gpio init failed!");
        return -1;
    }
    if (create_channels() < 0) {
        ATA_LOG(4, "create channels failed!");
        return -1;
    }
    if (ipin_callback_init() < 0) ATA_LOG(4, "create ipin callback fail!");
    gpio_monitor_create(line0_control_fd());
    load_digit_map();
    svr_create();
    sms_init();
    status_publish_start();
    // A daemon that must end its process ends its calls first, as a stop does: the module
    // would otherwise carry a call that the daemon coming back knows nothing of.
    set_process_end_preparation([] { ata_end_calls(); });
    return 0;
}

}  // namespace

// Start-up reads its settings through one snapshot of the store (one read transaction, not a
// lock cycle per key); a setting changed meanwhile is seen at the first read on the loop.
int ata_start() {
    syscfg_hold_snapshot();
    const int result = start_subsystems();
    syscfg_release_snapshot();
    return result;
}

void ata_clean_up() {
    status_publish_stop();
    call_history_stop();
    call_watch_stop();
    remove_agent_socket_files();
}

void ata_release() {
    set_process_end_preparation(nullptr);
    status_publish_reset_for_tests();
    channel_reset_for_tests();
    voip_reset_for_tests();
    sms_reset_for_tests();
    group_reset_for_tests();
    gsm_reset_for_tests();
    auto_reboot_reset_for_tests();
    gpio_reset_for_tests();
    led_set_light_watcher(nullptr, nullptr);
    status_keys_reset();
}
