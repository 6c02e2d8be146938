/*
 * Checks on a simulated clock when a telephone line's LED is lit, dark or blinking. The fixture
 * registers a light watcher, so what the LED code reports during a test lands in `lights` with its
 * time, and the tests compare that record with exact moments. Settings have to be stored before
 * create_led, because the first state is chosen there. After that a test sends events such as
 * HookUp or SYNC and moves the clock with loop_advance. LEDs stored in `lines` are released by the
 * fixture.
 */
#include "device/led.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/coordinator.h"
#include "device_fixture.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

struct Light {
    uint64_t time_ms;
    int led_id;
    // 0 is lit and 1 is dark: HookUp reports 0 and the return to HookDown reports 1.
    int level;
    bool operator==(const Light &) const = default;
};

// gtest finds this through the namespace of Light and uses it to print both records when they
// differ.
std::ostream &operator<<(std::ostream &out, const Light &light) {
    return out << "{" << light.time_ms << " ms, led " << light.led_id << ", " << light.level << "}";
}

// A telephone line as the channel makes it: registered, then its LED created and attached,
// then on hook.
struct Line {
    LineChannel channel{};
    LedIndicator *led = nullptr;
};

class LedTest : public DeviceFixture {
  protected:
    LedTest() { led_set_light_watcher(note_light, this); }
    // coordinator_init runs first, while the LEDs that the registered channels point to still
    // exist. Entries a test never filled pass a null pointer to release_led.
    ~LedTest() override {
        coordinator_init();
        for (Line &line : lines) release_led(line.led);
    }

    // Static because the watcher is a plain function; the fixture comes back through the context
    // pointer given at registration.
    static void note_light(void *context, int led_id, int level) {
        static_cast<LedTest *>(context)->lights.push_back(Light{loop_now_ms(), led_id, level});
    }

    // A null argument leaves its key as it is, so a test can tell an absent setting from an empty
    // one.
    void configure(const char *telport, const char *blinking) {
        if (telport != nullptr) setsyscfg("TELPORT", telport);
        if (blinking != nullptr) setsyscfg("LED_BLINKING", blinking);
    }

    // Lines 0 .. count-1 with LED numbers 10, 11, ...
    void make_lines(int count) {
        for (int index = 0; index < count; ++index) {
            Line &line = lines[index];
            line.channel.line = index;
            register_channel(index, &line.channel);
            line.led = create_led(10 + index);
            // A failed ASSERT leaves only make_lines, not the test that called it.
            ASSERT_NE(line.led, nullptr);
            // Attached only after create_led has returned, so a SYNC sent during creation does not
            // reach the new LED itself.
            line.channel.led = &line.led->sm;
            ata_emit_event(line.led, "HookDown", nullptr);
        }
    }

    // The lights of one LED from `since` on.
    std::vector<Light> lights_of(int led_id, uint64_t since = 0) const {
        std::vector<Light> found;
        for (const Light &light : lights)
            if (light.led_id == led_id && light.time_ms >= since) found.push_back(light);
        return found;
    }

    // Kept in the order of the reports; tests clear it to start a new stretch, while the clock
    // runs on.
    std::vector<Light> lights;
    Line lines[MAX_CHANNELS];
};

TEST_F(LedTest, FirstStateFollowsTheLineCountAndTheBlinkingStyle) {
    struct Case {
        const char *telport;
        const char *blinking;
        const char *state;
        int blink_mode;
    };
    const Case cases[] = {
        {nullptr, "1", LED_NO_BLINKING_STATE_NAME, 0},  // one line when absent
        {"1", "1", LED_NO_BLINKING_STATE_NAME, 0},
        {"2", "2", LED_BLINKING_STATE_NAME, 2},
        {"4", "1", LED_BLINKING_STATE_NAME, 1},
        {"0x2", "1", LED_BLINKING_STATE_NAME, 1},  // base 0
        {"0", "1", LED_BLINKING_STATE_NAME, 1},
        {"4", nullptr, LED_NO_BLINKING_STATE_NAME, 0},
        {"4", "3", LED_NO_BLINKING_STATE_NAME, 0},
        {"4", "1 ", LED_NO_BLINKING_STATE_NAME, 0},
        {"4", "", LED_NO_BLINKING_STATE_NAME, 0},
    };
    // The cases share one fixture, so both keys are removed and the record emptied before each
    // one. The clock never moves here, which is why the only light expected is at 0 ms. A blinking
    // LED reports nothing until its first timeout or SYNC.
    for (const Case &c : cases) {
        unsetsyscfg("TELPORT");
        unsetsyscfg("LED_BLINKING");
        configure(c.telport, c.blinking);
        lights.clear();
        LedIndicator *led = create_led(7);
        ASSERT_NE(led, nullptr);
        const std::string what =
            std::string(c.telport ? c.telport : "-") + "/" + (c.blinking ? c.blinking : "-");
        EXPECT_STREQ(led->sm.state_name, c.state) << what;
        EXPECT_EQ(led->blink_mode, c.blink_mode) << what;
        EXPECT_EQ(led->led_id, 7) << what;
        EXPECT_EQ(led->blink_ms, 100) << what;
        EXPECT_EQ(led->blink_phase, 0) << what;
        if (c.blink_mode == 0) {
            EXPECT_EQ(lights, (std::vector<Light>{{0, 7, 1}})) << what;
            EXPECT_FALSE(timer_is_running(led->sm.timer)) << what;
        } else {
            EXPECT_TRUE(lights.empty()) << what;
            EXPECT_TRUE(timer_is_running(led->sm.timer)) << what;
        }
        release_led(led);
    }
}

TEST_F(LedTest, BlinkingAfterSync) {
    configure("2", "2");
    LedIndicator *led = create_led(3);
    // Stored here only so that the destructor releases it; no channel is registered.
    lines[0].led = led;
    loop_advance(50);
    lights.clear();
    ata_emit_event(led, "SYNC", nullptr);
    // SYNC at 50 ms restarts the 100 ms timer, so the next step is due at 150. At 149 the timeout
    // that was due at 100 must not have left a light.
    loop_advance(100 - 1);
    EXPECT_EQ(lights, (std::vector<Light>{{50, 3, 1}})) << "the old timeout is gone";
    loop_advance(1 + 400);
    EXPECT_EQ(lights,
              (std::vector<Light>{
                  {50, 3, 1}, {150, 3, 1}, {250, 3, 0}, {350, 3, 1}, {450, 3, 0}, {550, 3, 1}}));
}

TEST_F(LedTest, HalfPeriodIsBlinkMs) {
    configure("2", "1");
    LedIndicator *led = create_led(3);
    lines[0].led = led;
    // Changed after creation, so it takes effect when SYNC restarts the timer: steps follow at
    // 1000, 2000 and 3000 ms. The first step after SYNC is dark again, and only the second one
    // lights the LED.
    led->blink_ms = 1000;
    ata_emit_event(led, "SYNC", nullptr);
    loop_advance(3000);
    EXPECT_EQ(lights, (std::vector<Light>{{0, 3, 1}, {1000, 3, 1}, {2000, 3, 0}, {3000, 3, 1}}));
}

TEST_F(LedTest, LineInUseIsSteadilyLitAndResumesBlinking) {
    configure("2", "1");
    make_lines(1);
    loop_advance(230);
    lights.clear();
    ata_emit_event(lines[0].led, "HookUp", nullptr);
    EXPECT_STREQ(lines[0].led->sm.state_name, LED_ON_STATE_NAME);
    EXPECT_FALSE(timer_is_running(lines[0].led->sm.timer));
    // -1 means that the state has no use for the event. A second HookUp is refused too, so it adds
    // no light.
    for (const char *ignored : {"SYNC", "OnTimedOut", "HookUp"})
        EXPECT_EQ(ata_emit_event(lines[0].led, ignored, nullptr), -1) << ignored;
    loop_advance(5000);
    EXPECT_EQ(lights, (std::vector<Light>{{230, 10, 0}}));

    lights.clear();
    ata_emit_event(lines[0].led, "HookDown", nullptr);
    EXPECT_STREQ(lines[0].led->sm.state_name, LED_BLINKING_STATE_NAME);
    loop_advance(200);
    // Dark on the way back, dark again from the SYNC that it sent to all LEDs, itself included.
    EXPECT_EQ(lights,
              (std::vector<Light>{{5230, 10, 1}, {5230, 10, 1}, {5330, 10, 1}, {5430, 10, 0}}));
}

TEST_F(LedTest, BlinkingLedsChangeLevelTogether) {
    configure("3", "1");
    make_lines(3);
    loop_advance(250);
    ata_emit_event(lines[1].led, "HookUp", nullptr);
    loop_advance(480);
    ata_emit_event(lines[1].led, "HookDown", nullptr);
    loop_advance(1000);

    // From the return of line 1 on, the three LEDs show the same level at the same moments.
    const std::vector<Light> first = lights_of(10, 730);
    ASSERT_EQ(first.size(), 11u);  // at 730, then every 100 ms up to 1730
    for (int led_id : {11, 12}) {
        std::vector<Light> other = lights_of(led_id, 730);
        if (led_id == 11) other.erase(other.begin());  // its own step back to blinking
        ASSERT_EQ(other.size(), first.size()) << led_id;
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(other[i].time_ms, first[i].time_ms) << led_id << " #" << i;
            EXPECT_EQ(other[i].level, first[i].level) << led_id << " #" << i;
        }
    }
    // Line 1 was lit while in use and stayed so until it was put back.
    const std::vector<Light> in_use = lights_of(11, 250);
    ASSERT_FALSE(in_use.empty());
    EXPECT_EQ(in_use.front(), (Light{250, 11, 0}));
    EXPECT_EQ(in_use[1].time_ms, 730u);
}

TEST_F(LedTest, WithoutBlinkingTheLedShowsOnlyTheHook) {
    configure("4", "0");
    make_lines(2);
    lights.clear();
    for (const char *ignored : {"SYNC", "OnTimedOut"})
        EXPECT_EQ(ata_emit_event(lines[0].led, ignored, nullptr), -1) << ignored;
    ata_emit_event(lines[0].led, "HookUp", nullptr);
    // Event names match in any letter case, and a repeated HookUp reports the lit level again,
    // hence two equal entries in the record.
    ata_emit_event(lines[0].led, "hookup", nullptr);
    ata_emit_event(lines[0].led, "HookDown", nullptr);
    loop_advance(10000);
    EXPECT_EQ(lights, (std::vector<Light>{{0, 10, 0}, {0, 10, 0}, {0, 10, 1}}));
    EXPECT_STREQ(lines[0].led->sm.state_name, LED_NO_BLINKING_STATE_NAME);
}

TEST_F(LedTest, CreationSynchronisesTheLedsMadeBefore) {
    configure("2", "1");
    make_lines(1);
    loop_advance(130);
    lights.clear();
    LedIndicator *second = create_led(20);
    lines[1].led = second;
    // The first LED restarts its cycle (dark now); the new one is not attached yet.
    EXPECT_EQ(lights, (std::vector<Light>{{130, 10, 1}}));
    // SYNC leaves a restarted LED in phase 1, while the new one still has its initial phase 0.
    EXPECT_EQ(lines[0].led->blink_phase, 1);
    EXPECT_EQ(second->blink_phase, 0);
}

TEST_F(LedTest, TimeoutOfOneHalfPeriod) {
    // Built without create_led, since the calculation is given nothing but blink_ms. The result
    // has bit 30 set over the period: 100 is 0x64 and gives 0x40000064. Periods below 1 count as
    // 1. For 0x7FFFFFFF the bit is already set, so the value stays the same, where an addition
    // would overflow.
    LedIndicator led{};
    const struct {
        int blink_ms;
        int32_t timeout;
    } cases[] = {{100, 0x40000064},
                 {1000, 0x400003E8},
                 {0, 0x40000001},
                 {-5, 0x40000001},
                 {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto &c : cases) {
        led.blink_ms = c.blink_ms;
        EXPECT_EQ(led_blink_timeout(&led), c.timeout) << c.blink_ms;
    }
}

}  // namespace
