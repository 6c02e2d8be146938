// The LED of a telephone line: a state machine that shows the line's state (steadily lit while
// in use) and, when configured, blinks in step with the other lines' LEDs.
//
// Events: "HookUp" and "HookDown" from the channel, "SYNC" through emit_event_to_all_leds,
// and the state timeout "OnTimedOut".  The VoIP agent link may load these states itself and
// change blink_ms when the line's registration changes.
#pragma once

#include "core/state_machine.h"

struct LedIndicator {
    StateMachine sm;
    int led_id;       // LED number, the owning channel's led_id
    int blink_phase;  // 0 or 1: where the blink cycle stands
    int blink_ms;     // half-period of the blinking, milliseconds
    int blink_mode;   // 0: no blinking; 1 or 2: the style chosen by LED_BLINKING
};

constexpr const char *LED_BLINKING_STATE_NAME = "LED BLINKING STATE";
constexpr const char *LED_ON_STATE_NAME = "LED ON STATE";
constexpr const char *LED_NO_BLINKING_STATE_NAME = "LED NO BLINKING STATE";

extern const EventBinding<LedIndicator> led_blinking_state[];
extern const EventBinding<LedIndicator> led_on_state[];
extern const EventBinding<LedIndicator> led_no_blinking_state[];

// Half-periods of the blinking: at creation and while unregistered, and while registered.
constexpr int LED_BLINK_FAST_MS = 100;
constexpr int LED_BLINK_SLOW_MS = 1000;
// Timeout of the first blinking state load (100 ms).
constexpr int32_t LED_BLINK_FIRST_TIMEOUT = STATE_TIMEOUT_MS_FLAG | LED_BLINK_FAST_MS;

// LIGHT levels: 0 lights the LED, 1 darkens it.
constexpr int LED_LIT = 0;
constexpr int LED_DARK = 1;

// A new LED for `led_id` in its first state (blinking, or dark without blinking), after which
// "SYNC" goes to the LEDs of the channels created before.  Null when it cannot be allocated.
LedIndicator *create_led(int led_id);

// Releases an LED made by create_led (its timer included).  LEDs live as long as their
// channel; a channel that cannot be completed, and tests, release theirs.
void release_led(LedIndicator *led);

// Sets LED `led_id` to `level` (0 lit, 1 dark).  No device is driven on this board; the
// watcher below sees every call.  Always 0.
int LIGHT(int led_id, int level);

// Who sees LIGHT (a simulator, a test); null: nobody.
using LedLightWatcher = void (*)(void *context, int led_id, int level);
void led_set_light_watcher(LedLightWatcher watcher, void *context);

// The state timeout of one blinking half-period: blink_ms milliseconds.
int32_t led_blink_timeout(const LedIndicator *led);
