// The line's registration with the VoIP server, as the agent reports it.
#include <cstdio>

#include "channel/fxo_record.h"
#include "core/coordinator.h"
#include "device/auto_reboot.h"
#include "device/led.h"
#include "platform/config_store.h"
#include "platform/status_keys.h"
#include "voip/agent_link.h"
#include "voip/line_led.h"

namespace {

constexpr const char *STATUS_LINE_FORMAT = "STATUS_LINE%d";
constexpr int LED_STYLE_STEADY_WHEN_REGISTERED = 2;

void store_line_status(int line, const char *status) {
    char key[32];
    std::snprintf(key, sizeof key, STATUS_LINE_FORMAT, line);
    set_status_key(key, status);
}

}  // namespace

void led_show_logged_out(LedIndicator *led) {
    // A registered line with the steady style has left the blinking state, so that state is loaded
    // again here. With a mode of 0 or less only the interval changes.
    if (led->blink_mode > 0)
        ata_load_state(led, LED_BLINKING_STATE_NAME, led_blinking_state, LED_BLINK_FIRST_TIMEOUT, 0,
                       nullptr);
    // Set before "SYNC" goes out to the LEDs.
    led->blink_ms = LED_BLINK_FAST_MS;
    emit_event_to_all_leds("SYNC", nullptr);
}

// Records the login in the channel and the store first, so both are up to date even for a line
// without an LED.
void handle_SVRD_info(FxoChannel *channel) {
    channel->login = 1;
    set_watchdog_state("1000");
    store_line_status(channel->line, "LOGIN");
    LedIndicator *led = led_of(channel);
    if (led == nullptr) return;
    if (led->blink_mode == LED_STYLE_STEADY_WHEN_REGISTERED) {
        emit_event_to_all_leds("SYNC", nullptr);
        ata_load_state(led, LED_NO_BLINKING_STATE_NAME, led_no_blinking_state, -1, 0, nullptr);
        return;
    }
    led->blink_ms = LED_BLINK_SLOW_MS;
    emit_event_to_all_leds("SYNC", nullptr);
}

// unix_write also comes here after a failed send. It tests `login` before the call, because the
// flag is cleared here.
void handle_RSIP_info(FxoChannel *channel, int emit_idle) {
    channel->login = 0;
    set_watchdog_state("100");
    store_line_status(channel->line, "LOGOUT");
    LedIndicator *led = led_of(channel);
    if (led != nullptr) led_show_logged_out(led);
    // Raised last, when the login flag, the stored status and the LED already show the logout.
    if (emit_idle != 0) ata_emit_event(channel, IPPINFO_IDLE_EVENT, nullptr);
}
