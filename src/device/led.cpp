/*
 * Creates and releases line LEDs, choosing the first state from the configuration, and passes each
 * level change to a single optional watcher. After creation the handlers in the state tables drive
 * the LED through LIGHT and take their blink timeout from led_blink_timeout.
 */
#include "device/led.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/coordinator.h"
#include "platform/config_number.h"
#include "platform/config_store.h"

namespace {

struct LightWatch {
    LedLightWatcher watcher = nullptr;
    void *context = nullptr;
};

LightWatch light_watch;

constexpr int KEEP_DIGITS = 0;
constexpr int NO_TIMEOUT = -1;

// The blinking style chosen by LED_BLINKING: 1 or 2, or 0 for none.
int configured_blink_mode() {
    // The match is exact, so a value such as "01" means no blinking.
    const char *style = getsyscfg("LED_BLINKING");
    if (style == nullptr) return 0;
    if (std::strcmp(style, "1") == 0) return 1;
    if (std::strcmp(style, "2") == 0) return 2;
    return 0;
}

}  // namespace

int LIGHT(int led_id, int level) {
    if (light_watch.watcher != nullptr) light_watch.watcher(light_watch.context, led_id, level);
    return 0;
}

void led_set_light_watcher(LedLightWatcher watcher, void *context) {
    // Replaces the previous watcher and its context together.
    light_watch = LightWatch{watcher, context};
}

int32_t led_blink_timeout(const LedIndicator *led) {
    // Kept within what a flagged timeout can carry; 0 or less would blink at every turn.
    const int32_t ms = std::clamp<int32_t>(led->blink_ms, 1, STATE_TIMEOUT_MS_FLAG - 1);
    return STATE_TIMEOUT_MS_FLAG | ms;
}

LedIndicator *create_led(int led_id) {
    auto *led = new (std::nothrow) LedIndicator{};
    if (led == nullptr) return nullptr;
    ata_state_machine_init(&led->sm);
    led->led_id = led_id;
    led->blink_ms = LED_BLINK_FAST_MS;
    const int64_t lines = config_number("TELPORT", 0, INT32_MIN, INT32_MAX, 1);
    const int mode = configured_blink_mode();
    // A TELPORT of 1 rules out blinking even when LED_BLINKING selects a style. Styles 1 and 2
    // load the same state here; the number is only stored.
    if (lines != 1 && mode != 0) {
        ata_load_state(led, LED_BLINKING_STATE_NAME, led_blinking_state, LED_BLINK_FIRST_TIMEOUT,
                       KEEP_DIGITS, nullptr);
        led->blink_mode = mode;
    } else {
        ata_load_state(led, LED_NO_BLINKING_STATE_NAME, led_no_blinking_state, NO_TIMEOUT,
                       KEEP_DIGITS, nullptr);
        led->blink_mode = 0;
        // The blinking branch sets no level: with blink_phase 0, its first timeout lights the LED.
        LIGHT(led_id, LED_DARK);
    }
    emit_event_to_all_leds("SYNC", nullptr);
    return led;
}

void release_led(LedIndicator *led) {
    if (led == nullptr) return;
    // The state machine is a member of the LED, so it must be released before the delete.
    ata_state_machine_release(&led->sm);
    delete led;
}
