/*
 * Drives state machine records through loads, events and timeouts, on a clock that moves just when
 * a test advances it. Handlers here are bound by name in null-ended tables; they log what they
 * receive, and some load the next state themselves, which is how one event leads to another. A
 * load stores the state name and table in the record and arms, restarts or stops its timer; at the
 * deadline the timeout event goes through the same name lookup as an emitted one. A record has to
 * be initialised before its first load and released before the object that holds it goes away.
 */
#include "core/state_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_root.h"

namespace {

// A small state-driven object: a lamp that a switch turns on, that goes dark again after a
// while, and that tells a second lamp when it comes on.
struct Lamp {
    // Stands first so that `&lamp.sm` and `&lamp` are the same address: an event emitted through
    // the bare record still reaches handlers that take a `Lamp *`.
    StateMachine sm;
    const char *label = "";
    // Shared by both lamps of the fixture, so the order of lines across objects can be checked.
    // `note` dereferences it without a test, so it must be set before the first event.
    std::vector<std::string> *trace = nullptr;
    Lamp *follower = nullptr;
    // Whole seconds as passed to the load: 15 is due after 15000 ms.
    int32_t on_timeout = 15;
};

// Reads the state name at the moment of the call, so a handler that logs before and after a load
// shows both states. A state must be loaded, as a null `state_name` cannot be appended to a
// string. The argument is shown just when there is one: "hall LAMP OFF STATE: PING(x)" against
// "hall LAMP OFF STATE: ping".
void note(Lamp *lamp, const char *event, const char *argument) {
    std::string line = std::string(lamp->label) + " " + lamp->sm.state_name + ": " + event;
    if (argument != nullptr) line += std::string("(") + argument + ")";
    lamp->trace->push_back(line);
}

// Declared ahead because the tables need the handler's address while its body needs the tables.
int lamp_off_switch(Lamp *lamp, const char *event, const char *argument);
int lamp_off_note(Lamp *lamp, const char *event, const char *argument) {
    note(lamp, event, argument);
    // A value that differs from the -1 of an unbound event and from the 0 and 1 of the other lamp
    // handlers, so a test can tell that this handler's own result came back.
    return 7;
}
int lamp_on_timed_out(Lamp *lamp, const char *event, const char *argument);
int lamp_on_note(Lamp *lamp, const char *event, const char *argument) {
    note(lamp, event, argument);
    return 0;
}

// The pair of nulls ends the table; lookup and counting have no other length to go by once the
// array is passed as a pointer.
constexpr EventBinding<Lamp> lamp_off_state[] = {
    {"Switch", lamp_off_switch}, {"Ping", lamp_off_note}, {nullptr, nullptr}};
constexpr EventBinding<Lamp> lamp_on_state[] = {
    {"OnTimedOut", lamp_on_timed_out}, {"Ping", lamp_on_note}, {nullptr, nullptr}};
// A state that binds nothing the timer delivers.
constexpr EventBinding<Lamp> lamp_deaf_state[] = {{"Ping", lamp_on_note}, {nullptr, nullptr}};

// Evaluated at compile time: three array elements, of which the terminator is not counted, give 2.
static_assert(state_binding_count(lamp_off_state) == 2);
static_assert(state_binding_count(lamp_deaf_state) == 1);

// Loads the new state before telling the follower, so the follower runs while this lamp is already
// on. Two lamps following each other would therefore stop after one round: the event coming back
// finds the on state, which does not bind "Switch". The last line is logged after the nested emit
// to show that it has returned.
int lamp_off_switch(Lamp *lamp, const char *event, const char *argument) {
    note(lamp, event, argument);
    ata_load_state(lamp, "LAMP ON STATE", lamp_on_state, lamp->on_timeout, 0, nullptr);
    if (lamp->follower != nullptr) ata_emit_event(lamp->follower, "Switch", lamp->label);
    note(lamp, "switched", nullptr);
    return 1;
}

// Logs first, so the line still carries the on state's name, then loads the off state with -1,
// which arms no new expiry.
int lamp_on_timed_out(Lamp *lamp, const char *event, const char *argument) {
    note(lamp, event, argument);
    ata_load_state(lamp, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    return 0;
}

class StateMachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (Lamp *lamp : {&hall, &porch}) {
            // Comes before any load or emit; it leaves the record without a state, with name and
            // table both null.
            ata_state_machine_init(&lamp->sm);
            lamp->trace = &trace;
        }
        hall.label = "hall";
        porch.label = "porch";
    }
    void TearDown() override {
        // Releasing destroys the timer, so no pending expiry can reach a lamp that the next test
        // has already replaced.
        ata_state_machine_release(&hall.sm);
        ata_state_machine_release(&porch.sm);
    }
    // Advances the virtual clock and returns the trace lines written meanwhile.
    std::vector<std::string> advance(uint64_t ms) {
        // Drops lines left by events emitted directly. After a "Switch", for example, two lines
        // are already in the trace, and `advance(14999)` could not come back empty without this.
        trace.clear();
        loop_advance(ms);
        return trace;
    }

    TempRoot root;
    std::vector<std::string> trace;
    Lamp hall;
    Lamp porch;
};

using Trace = std::vector<std::string>;

// With no table to search, an emit returns -1 and runs no handler. The minute that follows shows
// that initialising alone arms no timer.
TEST_F(StateMachineTest, EventBeforeFirstLoadIsRefused) {
    EXPECT_EQ(ata_emit_event(&hall, "Switch", nullptr), -1);
    EXPECT_EQ(hall.sm.state_name, nullptr);
    EXPECT_EQ(hall.sm.state_table, nullptr);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(advance(60000).empty());
}

TEST_F(StateMachineTest, DeliversByNameIgnoringCaseAndReturnsTheHandlersResult) {
    ata_load_state(&hall, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    // The handler is given the name as the caller spelled it, "PING", not the table's "Ping"; the
    // trace below depends on that.
    EXPECT_EQ(ata_emit_event(&hall, "PING", "x"), 7);
    EXPECT_EQ(ata_emit_event(&hall.sm, "ping", nullptr), 7);
    EXPECT_EQ(ata_emit_event(&hall, "Unbound", nullptr), -1);
    // "Pin" and "Pings" would slip through a comparison that stopped at the shorter of the two
    // names.
    EXPECT_EQ(ata_emit_event(&hall, "Pin", nullptr), -1);
    EXPECT_EQ(ata_emit_event(&hall, "Pings", nullptr), -1);
    EXPECT_EQ(trace, (Trace{"hall LAMP OFF STATE: PING(x)", "hall LAMP OFF STATE: ping"}));
    EXPECT_STREQ(hall.sm.state_name, "LAMP OFF STATE");
    // Compares addresses: the record keeps a pointer to the table and no copy, so a table has to
    // outlive the state that uses it.
    EXPECT_EQ(hall.sm.state_table, lamp_off_state);
}

// Loaded with -1, so no timer is involved and the timeout event is emitted by hand. It takes the
// ordinary lookup, and its handler still changes the state.
TEST_F(StateMachineTest, TimeoutEventNameMatchesInAnyCase) {
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, -1, 0, nullptr);
    EXPECT_EQ(ata_emit_event(&hall, "ontimedout", nullptr), 0);
    EXPECT_EQ(trace, Trace{"hall LAMP ON STATE: ontimedout"});
    EXPECT_EQ(hall.sm.state_table, lamp_off_state);
}

// A handler that emits into another object: the nested handler runs to completion, and the
// state it loads is in force when it returns.
TEST_F(StateMachineTest, NestedDispatchRunsToCompletionInOrder) {
    hall.follower = &porch;
    ata_load_state(&hall, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    ata_load_state(&porch, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    EXPECT_EQ(ata_emit_event(&hall, "Switch", nullptr), 1);
    // Hall's handler logs and loads, porch's handler runs from start to end inside the emit, and
    // then hall logs again. The result 1 is hall's own, and the nested result is dropped.
    EXPECT_EQ(trace, (Trace{"hall LAMP OFF STATE: Switch", "porch LAMP OFF STATE: Switch(hall)",
                            "porch LAMP ON STATE: switched", "hall LAMP ON STATE: switched"}));
    EXPECT_EQ(porch.sm.state_table, lamp_on_state);
}

TEST_F(StateMachineTest, TimeoutFiresOnceAtItsDeadline) {
    ata_load_state(&hall, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    ata_emit_event(&hall, "Switch", nullptr);
    // 14999 ms and then 1 ms make exactly 15 s, which pins the deadline from both sides.
    EXPECT_TRUE(advance(14999).empty());
    EXPECT_EQ(advance(1), Trace{"hall LAMP ON STATE: OnTimedOut"});
    EXPECT_EQ(hall.sm.state_table, lamp_off_state);
    EXPECT_FALSE(timer_is_running(hall.sm.timer));
    // Ten more minutes without a line show that the timer is one-shot and that the off state armed
    // nothing.
    EXPECT_TRUE(advance(600000).empty());
}

struct TimeoutCase {
    int32_t timeout;
    uint64_t due_ms;  // 0: arms nothing
};

// Found by GoogleTest through the argument's namespace, so a failing case prints its values in
// place of raw bytes.
void PrintTo(const TimeoutCase &c, std::ostream *os) {
    *os << "timeout " << c.timeout << " due at " << c.due_ms << " ms";
}

// The load observer sees every load, of every machine, with the state stored already; once
// removed it sees nothing.
TEST_F(StateMachineTest, LoadObserverSeesEveryLoadOfEveryMachine) {
    struct Seen {
        const StateMachine *sm;
        std::string name;
        const void *table;
        // Worked out inside the callback, since a later load may change the table: by the end
        // hall's record points at the on state, and its first entry could no longer be checked.
        bool stored;
    };
    std::vector<Seen> seen;
    // The observer is set for the whole process and is handed a pointer to a local vector, so it
    // must be removed before this test returns. The lambda captures nothing because it has to
    // convert to a plain function pointer.
    state_machine_set_load_observer(
        [](void *context, const StateMachine *sm, const char *name, const void *table) {
            static_cast<std::vector<Seen> *>(context)->push_back(
                {sm, name, table, sm->state_table == table});
        },
        &seen);
    hall.follower = &porch;
    ata_load_state(&hall, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    ata_load_state(&porch, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    ata_emit_event(&hall, "Switch", nullptr);
    state_machine_set_load_observer(nullptr, nullptr);
    // Made after the removal, so it must not be recorded: the four entries are the two loads above
    // and the two caused by "Switch".
    ata_load_state(&hall, "LAMP OFF STATE", lamp_off_state, -1, 0, nullptr);
    // Fatal on purpose, since the loop below indexes `expected`, which has four elements, by the
    // size of `seen`.
    ASSERT_EQ(seen.size(), 4u);
    const void *off = lamp_off_state;
    const void *on = lamp_on_state;
    const std::vector<std::tuple<const StateMachine *, std::string, const void *>> expected = {
        {&hall.sm, "LAMP OFF STATE", off},
        {&porch.sm, "LAMP OFF STATE", off},
        {&hall.sm, "LAMP ON STATE", on},
        {&porch.sm, "LAMP ON STATE", on}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(std::make_tuple(seen[i].sm, seen[i].name, seen[i].table), expected[i]) << i;
        EXPECT_TRUE(seen[i].stored) << i;
    }
}

// Joins the lamp fixture with a parameter, so the parameterised test can use `hall` and `advance`
// as the plain ones do.
class StateTimeoutTest : public StateMachineTest,
                         public ::testing::WithParamInterface<TimeoutCase> {};

// Each value either arms one expiry exactly at its deadline or arms nothing.  Values whose
// milliseconds pass 2^31 or 2^32 show that no 32-bit product is formed.
TEST_P(StateTimeoutTest, ArmsOneExpiryAtTheDeadline) {
    const TimeoutCase c = GetParam();
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, c.timeout, 0, nullptr);
    // Handled apart because `due_ms - 1` would wrap around for 0. The 2^42 ms waited here lie
    // beyond the largest deadline in the list, 1073741823000 ms.
    if (c.due_ms == 0) {
        EXPECT_FALSE(timer_is_running(hall.sm.timer));
        EXPECT_TRUE(advance(uint64_t{1} << 42).empty());
        return;
    }
    EXPECT_TRUE(timer_is_running(hall.sm.timer));
    // One millisecond short of the deadline; for the case due at 1 ms this advances by 0.
    EXPECT_TRUE(advance(c.due_ms - 1).empty());
    EXPECT_EQ(advance(1), Trace{"hall LAMP ON STATE: OnTimedOut"});
}

// Bit 30 selects milliseconds and the bits below it hold the count: 0x400005DC is 0x5DC = 1500 ms,
// while a plain 15 is 15 s = 15000 ms. The sign has to be looked at first, as -1 has bit 30 set
// too and must still arm nothing. A 32-bit product would turn 5000000000 into 705032704 and fire
// far too early.
INSTANTIATE_TEST_SUITE_P(
    Values, StateTimeoutTest,
    ::testing::Values(TimeoutCase{1, 1000}, TimeoutCase{15, 15000}, TimeoutCase{0x400005DC, 1500},
                      TimeoutCase{0x400001F4, 500}, TimeoutCase{0x40000DAC, 3500},
                      TimeoutCase{0x40000064, 100}, TimeoutCase{0x40000001, 1},
                      // Seconds beyond 2^31 ms and beyond 2^32 ms.
                      TimeoutCase{3000000, 3000000000ULL}, TimeoutCase{5000000, 5000000000ULL},
                      // The largest value in seconds (0x3FFFFFFF s).
                      TimeoutCase{0x3FFFFFFF, 1073741823000ULL},
                      // 0x7FFFFFFF has the millisecond bit set: 0x3FFFFFFF ms.
                      TimeoutCase{0x7FFFFFFF, 0x3FFFFFFFULL}, TimeoutCase{0, 0}, TimeoutCase{-1, 0},
                      TimeoutCase{INT32_MIN, 0}));

// The two advances add up to 6442450944 ms. Cut to 32 bits, 0x3FFFFFFF * 1000 becomes 4294966296,
// which would fall due within that time.
TEST_F(StateMachineTest, LargestSecondsValueIsNotDueAfterTwoToTheThirtyOneMs) {
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, 0x3FFFFFFF, 0, nullptr);
    EXPECT_TRUE(advance(uint64_t{1} << 31).empty());
    EXPECT_TRUE(advance(uint64_t{1} << 32).empty());
    EXPECT_TRUE(timer_is_running(hall.sm.timer));
}

// A plain 0 means no timeout, but the flag with a count of 0 is a real timeout of 0 ms. It still
// goes through the timer: the load returns with the timer running, and the handler is called when
// the loop next advances.
TEST_F(StateMachineTest, MillisecondFlagAloneIsDueAtOnce) {
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, STATE_TIMEOUT_MS_FLAG, 0, nullptr);
    EXPECT_TRUE(timer_is_running(hall.sm.timer));
    EXPECT_EQ(advance(1), Trace{"hall LAMP ON STATE: OnTimedOut"});
}

// The first expiry would come 5 s after the second load, well inside the ten minutes, so silence
// proves it was cancelled. Both values that mean no timeout are tried on the same lamp.
TEST_F(StateMachineTest, LoadingWithoutTimeoutCancelsThePendingExpiry) {
    for (int32_t none : {0, -1}) {
        ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, 15, 0, nullptr);
        EXPECT_TRUE(advance(10000).empty());
        ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, none, 0, nullptr);
        EXPECT_FALSE(timer_is_running(hall.sm.timer));
        EXPECT_TRUE(advance(600000).empty()) << "timeout " << none;
    }
}

TEST_F(StateMachineTest, ReloadingTheStateRestartsTheFullPeriod) {
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, 15, 0, nullptr);
    EXPECT_TRUE(advance(10000).empty());
    ata_load_state(&hall, "LAMP ON STATE", lamp_on_state, 15, 0, nullptr);
    // The first deadline lies 5 s after the reload. A timer that kept it would fire within these
    // 14999 ms.
    EXPECT_TRUE(advance(14999).empty());
    EXPECT_EQ(advance(1), Trace{"hall LAMP ON STATE: OnTimedOut"});
}

// The timer does expire, but the lookup finds no binding: state and table stay as they were and
// nothing is armed again.
TEST_F(StateMachineTest, UnboundTimeoutEventIsIgnored) {
    ata_load_state(&hall, "LAMP DEAF STATE", lamp_deaf_state, 5, 0, nullptr);
    EXPECT_TRUE(advance(5000).empty());
    EXPECT_STREQ(hall.sm.state_name, "LAMP DEAF STATE");
    EXPECT_EQ(hall.sm.state_table, lamp_deaf_state);
    EXPECT_FALSE(timer_is_running(hall.sm.timer));
}

// ---- Custom timeout events ---------------------------------------------------------------

struct Dialler {
    StateMachine sm;
    std::vector<std::string> names;  // event names as the handlers saw them
    // The test after the decrement allows as many reloads as the value set: with 2, three
    // deliveries see 2, 1 and 0, and the third does not reload.
    int reloads_left = 0;
};

// Reloads its own state passing the name it was given (the expiring event's name).
int dialler_rearm(Dialler *d, const char *event, const char *);
// Loads a state with another timeout event, then looks at the name it was given.
int dialler_switch(Dialler *d, const char *event, const char *);

// One handler under both names, so the recorded name tells which timeout event was delivered.
constexpr EventBinding<Dialler> dialler_tone_state[] = {
    {"DIAL_TONE", dialler_rearm}, {"OnTimedOut", dialler_rearm}, {nullptr, nullptr}};
constexpr EventBinding<Dialler> dialler_busy_state[] = {{"BUSY", dialler_switch},
                                                        {nullptr, nullptr}};

// Records the name before the load, and passes it on so that the next expiry carries the same
// event.
int dialler_rearm(Dialler *d, const char *event, const char *) {
    d->names.emplace_back(event);
    if (d->reloads_left-- > 0) {
        ata_load_state(d, "DIAL TONE STATE", dialler_tone_state, 2, 0, event);
    }
    return 0;
}

// The order is the point: the name is read after the load has stored another one. If it referred
// to text that the load overwrites, "SOMETHING_ELSE" would be recorded.
int dialler_switch(Dialler *d, const char *event, const char *) {
    ata_load_state(d, "DIAL TONE STATE", dialler_tone_state, -1, 0, "SOMETHING_ELSE");
    d->names.emplace_back(event);
    return 0;
}

class TimeoutEventTest : public ::testing::Test {
  protected:
    void SetUp() override { ata_state_machine_init(&dialler.sm); }
    void TearDown() override { ata_state_machine_release(&dialler.sm); }
    TempRoot root;
    Dialler dialler;
};

TEST_F(TimeoutEventTest, CustomEventIsDeliveredAndReloadWithoutOneRestoresTheDefault) {
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 3, 0, "DIAL_TONE");
    EXPECT_STREQ(dialler.sm.timeout_event, "DIAL_TONE");
    loop_advance(3000);
    EXPECT_EQ(dialler.names, std::vector<std::string>{"DIAL_TONE"});
    // A null name selects "OnTimedOut" again; the custom name of the previous load is not carried
    // over.
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 3, 0, nullptr);
    EXPECT_STREQ(dialler.sm.timeout_event, "OnTimedOut");
    loop_advance(3000);
    EXPECT_EQ(dialler.names, (std::vector<std::string>{"DIAL_TONE", "OnTimedOut"}));
}

TEST_F(TimeoutEventTest, HandlerReloadsPassingTheExpiringEventsOwnName) {
    dialler.reloads_left = 2;
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 2, 0, "DIAL_TONE");
    loop_advance(1999);
    EXPECT_TRUE(dialler.names.empty());
    loop_advance(1);
    EXPECT_STREQ(dialler.sm.timeout_event, "DIAL_TONE");
    // Covers both reloads in a single step, at 4000 and 6000 ms. This works just when a timer
    // armed during an advance counts from the expiry that armed it, not from the end of the step.
    loop_advance(4000);
    EXPECT_EQ(dialler.names, (std::vector<std::string>{"DIAL_TONE", "DIAL_TONE", "DIAL_TONE"}));
    EXPECT_FALSE(timer_is_running(dialler.sm.timer));
}

TEST_F(TimeoutEventTest, LoadAcceptsTheRecordsOwnFieldAsTheNewName) {
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 2, 0, "DIAL_TONE");
    // Source and destination are the same text, so a load that cleared the field before copying
    // would lose the name. The load also replaces the pending timer, hence one delivery below and
    // not two.
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 2, 0, dialler.sm.timeout_event);
    EXPECT_STREQ(dialler.sm.timeout_event, "DIAL_TONE");
    loop_advance(2000);
    EXPECT_EQ(dialler.names, std::vector<std::string>{"DIAL_TONE"});
}

// The name a handler receives on expiry stays intact after the handler loads a state.
TEST_F(TimeoutEventTest, ExpiringNameSurvivesAStateLoadInsideTheHandler) {
    ata_load_state(&dialler, "BUSY STATE", dialler_busy_state, 1, 0, "BUSY");
    loop_advance(1000);
    EXPECT_EQ(dialler.names, std::vector<std::string>{"BUSY"});
    EXPECT_STREQ(dialler.sm.timeout_event, "SOMETHING_ELSE");
}

TEST_F(TimeoutEventTest, LongNamesAreCutTo127Characters) {
    const std::string long_name(200, 'E');
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, -1, 0, long_name.c_str());
    // Reading through `std::string` stops at the NUL, so this also fails if the cut name is left
    // without its terminator.
    EXPECT_EQ(std::string(dialler.sm.timeout_event), long_name.substr(0, 127));
}

TEST_F(TimeoutEventTest, DigitsSurviveOrAreClearedOnRequest) {
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, -1, 0, nullptr);
    std::snprintf(dialler.sm.digits, sizeof dialler.sm.digits, "%s", "0123456789*#");
    ata_load_state(&dialler, "BUSY STATE", dialler_busy_state, -1, 0, nullptr);
    EXPECT_STREQ(dialler.sm.digits, "0123456789*#");
    // Fills the buffer to its last byte, without a terminator. Comparing all of it with zeros then
    // fails if the load clears just the first character.
    std::memset(dialler.sm.digits, 'x', sizeof dialler.sm.digits);
    ata_load_state(&dialler, "BUSY STATE", dialler_busy_state, -1, 1, nullptr);
    const char zeros[STATE_TEXT_SIZE] = {};
    EXPECT_EQ(std::memcmp(dialler.sm.digits, zeros, sizeof zeros), 0);
}

TEST_F(TimeoutEventTest, ReleaseDestroysTheTimerAndRefusesEvents) {
    // Taken after SetUp, so it already includes this record's timer; the load reuses that timer,
    // and release brings the count to one less.
    const int timers = loop_timer_count();
    ata_load_state(&dialler, "DIAL TONE STATE", dialler_tone_state, 2, 0, nullptr);
    ata_state_machine_release(&dialler.sm);
    EXPECT_EQ(loop_timer_count(), timers - 1);
    // The state loaded above does bind "DIAL_TONE", so the -1 comes from the release and not from
    // a missing name. TearDown releases the record a second time, which release has to accept.
    EXPECT_EQ(ata_emit_event(&dialler, "DIAL_TONE", nullptr), -1);
    loop_advance(10000);
    EXPECT_TRUE(dialler.names.empty());
}

}  // namespace
