// The LED's three states, each table beside its handlers.
//
// Blink pattern after a "SYNC": dark at once and after the first half-period, then lit and
// dark in turn every blink_ms.  Every return to blinking sends "SYNC" to all LEDs, so all
// blinking LEDs change level together.

#include "core/coordinator.h"
#include "device/led.h"
#include "device/led_machine.h"

namespace {

constexpr int KEEP_DIGITS = 0;
constexpr int NO_TIMEOUT = -1;

void load_blinking(LedIndicator *led) {
    ata_load_state(led, LED_BLINKING_STATE_NAME, led_blinking_state, led_blink_timeout(led),
                   KEEP_DIGITS, nullptr);
}

// Back to blinking after the line was in use; every blinking LED starts its cycle anew.
int led_return_to_blinking(LedIndicator *led, const char *, const char *) {
    led->blink_phase = 0;
    LIGHT(led->led_id, LED_DARK);
    load_blinking(led);
    emit_event_to_all_leds("SYNC", nullptr);
    return 0;
}

// ---- "LED BLINKING STATE" ---------------------------------------------------------------

int led_blinking_timed_out(LedIndicator *led, const char *, const char *) {
    LIGHT(led->led_id, led->blink_phase != 0 ? LED_DARK : LED_LIT);
    load_blinking(led);
    led->blink_phase = led->blink_phase == 0 ? 1 : 0;
    return 0;
}

int led_blinking_sync(LedIndicator *led, const char *, const char *) {
    led->blink_phase = 1;
    LIGHT(led->led_id, LED_DARK);
    load_blinking(led);
    return 0;
}

int led_blinking_hook_up(LedIndicator *led, const char *, const char *) {
    LIGHT(led->led_id, LED_LIT);
    ata_load_state(led, LED_ON_STATE_NAME, led_on_state, NO_TIMEOUT, KEEP_DIGITS, nullptr);
    return 0;
}

}  // namespace

const EventBinding<LedIndicator> led_blinking_state[] = {{"OnTimedOut", led_blinking_timed_out},
                                                         {"SYNC", led_blinking_sync},
                                                         {"HookUp", led_blinking_hook_up},
                                                         {"HookDown", led_return_to_blinking},
                                                         {nullptr, nullptr}};

// ---- "LED ON STATE" ---------------------------------------------------------------------

const EventBinding<LedIndicator> led_on_state[] = {{"HookDown", led_return_to_blinking},
                                                   {nullptr, nullptr}};

// ---- "LED NO BLINKING STATE" ------------------------------------------------------------

namespace {

int led_no_blinking_hook_up(LedIndicator *led, const char *, const char *) {
    LIGHT(led->led_id, LED_LIT);
    return 0;
}

int led_no_blinking_hook_down(LedIndicator *led, const char *, const char *) {
    LIGHT(led->led_id, LED_DARK);
    return 0;
}

}  // namespace

const EventBinding<LedIndicator> led_no_blinking_state[] = {{"HookUP", led_no_blinking_hook_up},
                                                            {"HookDown", led_no_blinking_hook_down},
                                                            {nullptr, nullptr}};

// ---- The map of the three states ----------------------------------------------------------

namespace {

const HandlerMap<LedIndicator> led_blinking_handlers[] = {
    {"OnTimedOut", ATA_HANDLER(led_blinking_timed_out), {led_blinking_state}},
    {"SYNC", ATA_HANDLER(led_blinking_sync), {led_blinking_state}},
    {"HookUp", ATA_HANDLER(led_blinking_hook_up), {led_on_state}},
    {"HookDown", ATA_HANDLER(led_return_to_blinking), {led_blinking_state}},
    {nullptr, nullptr, nullptr, {}}};

const HandlerMap<LedIndicator> led_on_handlers[] = {
    {"HookDown", ATA_HANDLER(led_return_to_blinking), {led_blinking_state}},
    {nullptr, nullptr, nullptr, {}}};

const HandlerMap<LedIndicator> led_no_blinking_handlers[] = {
    {"HookUP", ATA_HANDLER(led_no_blinking_hook_up), {}},
    {"HookDown", ATA_HANDLER(led_no_blinking_hook_down), {}},
    {nullptr, nullptr, nullptr, {}}};

const StateMap<LedIndicator> led_state_maps[] = {
    {LED_BLINKING_STATE_NAME, ATA_TABLE(led_blinking_state), led_blinking_handlers},
    {LED_ON_STATE_NAME, ATA_TABLE(led_on_state), led_on_handlers},
    {LED_NO_BLINKING_STATE_NAME, ATA_TABLE(led_no_blinking_state), led_no_blinking_handlers},
};

// create_led starts blinking, or dark without blinking.
const EventBinding<LedIndicator> *const led_initial_states[] = {led_blinking_state,
                                                                led_no_blinking_state, nullptr};

}  // namespace

const MachineMap<LedIndicator> led_machine_map = {"led", "line LED (LedIndicator)", led_state_maps,
                                                  sizeof led_state_maps / sizeof led_state_maps[0],
                                                  led_initial_states};
