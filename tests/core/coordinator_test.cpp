/*
 * Exercises the table of channel slots that the coordinator shares among lines: taking and freeing
 * a slot, asking about login and hook state, and passing events on to channels and LEDs. The table
 * is global, so the fixture empties it before and after each test. Channels and LEDs are small
 * stand-alone types with one-event state tables whose handlers append to a common trace. Comparing
 * that trace shows who was reached and in which order. Channels that exist but hold no slot prove
 * that the queries go by the table alone.
 */
#include "core/coordinator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Trace = std::vector<std::string>;

// A channel as the call subsystem makes one: it derives from LineChannel and has its own
// state tables.
struct TestChannel : LineChannel {
    // Points at the fixture's trace, which channels and LEDs share, so that the order of handler
    // calls between them is kept.
    Trace *trace;
};

// The state machine has to stay the first member: a channel stores only the address of sm, while
// led_note receives a TestLed pointer, so both must be the same address.
struct TestLed {
    StateMachine sm;
    int index;
    Trace *trace;
};

// Writes line, event name and argument as one text, for example "channel0 Notice a". A null
// argument is written as "-", since it cannot be appended to a string.
int channel_note(TestChannel *channel, const char *event, const char *argument) {
    channel->trace->push_back("channel" + std::to_string(channel->line) + " " + event + " " +
                              (argument != nullptr ? argument : "-"));
    return 0;
}

int led_note(TestLed *led, const char *event, const char *argument) {
    led->trace->push_back("led" + std::to_string(led->index) + " " + event + " " +
                          (argument != nullptr ? argument : "-"));
    return 0;
}

// The pair of null pointers ends the table; the state machine gets no length with it.
constexpr EventBinding<TestChannel> channel_idle_state[] = {{"Notice", channel_note},
                                                            {nullptr, nullptr}};
constexpr EventBinding<TestLed> led_blinking_state[] = {{"SYNC", led_note}, {nullptr, nullptr}};

class CoordinatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        coordinator_init();
        for (int i = 0; i < MAX_CHANNELS; ++i) {
            TestChannel &channel = channels[i];
            ata_state_machine_init(&channel.sm);
            channel.line = i;
            channel.trace = &trace;
            ata_load_state(&channel, "IDLE STATE", channel_idle_state, -1, 0, nullptr);
            ata_state_machine_init(&leds[i].sm);
            leds[i].index = i;
            leds[i].trace = &trace;
            ata_load_state(&leds[i], "LED BLINKING STATE", led_blinking_state, -1, 0, nullptr);
        }
    }
    void TearDown() override {
        // The slots are emptied before the state machines are released, so that the global table
        // never points at a released channel.
        coordinator_init();
        for (int i = 0; i < MAX_CHANNELS; ++i) {
            ata_state_machine_release(&channels[i].sm);
            ata_state_machine_release(&leds[i].sm);
        }
    }
    // Takes the slots in the order given, which lets a test register out of order. ASSERT_EQ
    // leaves only this helper on failure, not the calling test.
    void register_lines(std::initializer_list<int> lines) {
        for (int line : lines) ASSERT_EQ(register_channel(line, &channels[line]), line);
    }
    static bool all_slots_free() {
        for (int i = 0; i < MAX_CHANNELS; ++i) {
            if (get_channel_by_id(i) != nullptr) return false;
        }
        return true;
    }

    TempRoot root;
    Trace trace;
    TestChannel channels[MAX_CHANNELS]{};
    TestLed leds[MAX_CHANNELS]{};
};

TEST_F(CoordinatorTest, RegisterOutsideTheSlotsFailsAndTouchesNothing) {
    // -1 and 8 lie directly beside the valid slots 0 to 7; the other two are far outside on either
    // side.
    for (int index : {-1, 8, 100, INT32_MIN}) {
        EXPECT_EQ(register_channel(index, &channels[0]), -1) << index;
        EXPECT_EQ(get_channel_by_id(index), nullptr) << index;
        EXPECT_EQ(unregister_channel(index), -1) << index;
    }
    EXPECT_TRUE(all_slots_free());
}

TEST_F(CoordinatorTest, RegisterKeepsTheFirstChannelOfASlot) {
    EXPECT_EQ(register_channel(3, &channels[3]), 3);
    // Registering the same channel again succeeds and changes nothing, while another channel for
    // the taken slot is refused with -1.
    EXPECT_EQ(register_channel(3, &channels[3]), 3);
    EXPECT_EQ(register_channel(3, &channels[5]), -1);
    EXPECT_EQ(get_channel_by_id(3), &channels[3]);
    EXPECT_EQ(register_channel(0, &channels[0]), 0);
    EXPECT_EQ(register_channel(7, &channels[7]), 7);
    EXPECT_EQ(get_channel_by_id(7), &channels[7]);
}

TEST_F(CoordinatorTest, UnregisterFreesATakenSlotOnly) {
    register_lines({2});
    EXPECT_EQ(unregister_channel(1), -1);
    EXPECT_EQ(unregister_channel(2), 0);
    EXPECT_EQ(get_channel_by_id(2), nullptr);
    EXPECT_EQ(unregister_channel(2), -1);
    EXPECT_EQ(register_channel(2, &channels[4]), 2);  // a freed slot takes another channel
}

TEST_F(CoordinatorTest, InitFreesEverySlot) {
    register_lines({0, 4, 7});
    coordinator_init();
    EXPECT_TRUE(all_slots_free());
}

TEST_F(CoordinatorTest, LoginStateOfALine) {
    register_lines({1, 3});
    channels[1].login = 1;
    EXPECT_EQ(get_login_state_by_line(1), 1);
    EXPECT_EQ(get_login_state_by_line(3), 0);
    EXPECT_EQ(get_login_state_by_line(2), 0);  // no channel on line 2
    EXPECT_EQ(get_login_state_by_line(-1), 0);
    // Two channels claiming one line: the first in slot order answers.
    channels[3].line = 1;
    channels[3].login = 5;
    EXPECT_EQ(get_login_state_by_line(1), 1);
    channels[1].line = 6;
    EXPECT_EQ(get_login_state_by_line(1), 5);
}

TEST_F(CoordinatorTest, HasLoginLineLogsTheFirstLoggedInSlot) {
    LogCapture log;
    EXPECT_EQ(has_login_line(), 0);
    register_lines({0, 2, 5});
    EXPECT_EQ(has_login_line(), 0);
    EXPECT_TRUE(log.lines().empty());
    // Slot 5 logs in first, yet slot 2 is the one logged, because the search runs in slot order
    // and stops at its first hit.
    channels[5].login = 1;
    channels[2].login = 1;
    EXPECT_EQ(has_login_line(), 1);
    EXPECT_EQ(log.count(4, "channel2 login"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(CoordinatorTest, EventReachesEveryLedInSlotOrder) {
    // Registered out of order on purpose: the trace must follow the slots, 0, 3, 6. Slot 5 has a
    // channel without an LED and has to be passed over.
    register_lines({5, 0, 3, 6});
    channels[0].led = &leds[0].sm;
    channels[3].led = &leds[3].sm;
    channels[6].led = &leds[6].sm;
    channels[1].led = &leds[1].sm;  // slot 1 is free: its LED is not reached
    emit_event_to_all_leds("SYNC", "now");
    // The LED state has no binding for this name, so the event adds nothing to the trace.
    emit_event_to_all_leds("Unbound", nullptr);
    EXPECT_EQ(trace, (Trace{"led0 SYNC now", "led3 SYNC now", "led6 SYNC now"}));
}

TEST_F(CoordinatorTest, EventReachesEveryChannelButTheExceptedLine) {
    register_lines({0, 2, 4});
    emit_event_to_all_channels(2, "Notice", "a");
    EXPECT_EQ(trace, (Trace{"channel0 Notice a", "channel4 Notice a"}));
    trace.clear();
    // No channel has line -1, so none is left out. The lower-case name still finds the "Notice"
    // binding, and the handler sees the name as it was emitted.
    emit_event_to_all_channels(-1, "notice", nullptr);
    EXPECT_EQ(trace, (Trace{"channel0 notice -", "channel2 notice -", "channel4 notice -"}));
}

TEST_F(CoordinatorTest, AllLinesIdleUntilOneChannelIsOffHook) {
    EXPECT_EQ(all_lines_idle(), 1);
    register_lines({1, 6});
    EXPECT_EQ(all_lines_idle(), 1);
    // The value 2 counts as off hook just as 1 would; only 0 is idle.
    channels[6].hook_state = 2;
    EXPECT_EQ(all_lines_idle(), 0);
    channels[6].hook_state = 0;
    channels[0].hook_state = 1;  // not registered
    EXPECT_EQ(all_lines_idle(), 1);
}

}  // namespace
