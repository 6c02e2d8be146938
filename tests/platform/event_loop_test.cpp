#include "platform/event_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "../media/heap_counter.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

// Records "name@ms" for every expiry, so a test compares a whole trace at once.
struct Trace {
    std::vector<std::string> entries;
    void note(const std::string &name) {
        entries.push_back(name + "@" + std::to_string(loop_now_ms()));
    }
};

// The context given to a timer. It must stay at one address while its timer exists, since the
// callback gets only a pointer to it.
struct TimerProbe {
    Trace *trace;
    std::string name;
    TimerHandle handle = nullptr;
    void (*action)(TimerProbe *) = nullptr;  // runs inside the expiry
    TimerProbe *other = nullptr;
};

void probe_expired(void *context) {
    auto *probe = static_cast<TimerProbe *>(context);
    probe->trace->note(probe->name);
    // The expiry is noted before the action runs, so an action that destroys or stops the timer
    // still leaves its own expiry in the trace.
    if (probe->action != nullptr) probe->action(probe);
}

class EventLoopTest : public ::testing::Test {
  protected:
    TempRoot root;
    Trace trace;

    // Creates a timer but does not start it; the test picks the moment, because arming order
    // decides ties.
    TimerProbe &probe(const std::string &name, uint64_t interval_ms) {
        probes_.push_back(std::make_unique<TimerProbe>());
        TimerProbe &p = *probes_.back();
        p.trace = &trace;
        p.name = name;
        p.handle = create_timer(interval_ms, &p, probe_expired);
        return p;
    }

  private:
    // Held by pointer, so a probe keeps its address when the vector grows; the timers and the
    // returned references point at it.
    std::vector<std::unique_ptr<TimerProbe>> probes_;
};

using Entries = std::vector<std::string>;

TEST_F(EventLoopTest, OneShotFiresAtItsDeadlineAndNotBefore) {
    TimerProbe &t = probe("t", 10000);
    start_timer(t.handle, 1);
    // One millisecond short of the deadline; the next step lands on it exactly, so a deadline off
    // by one in either direction shows up.
    loop_advance(9999);
    EXPECT_TRUE(trace.entries.empty());
    loop_advance(1);
    EXPECT_EQ(trace.entries, Entries{"t@10000"});
    loop_advance(60000);
    EXPECT_EQ(trace.entries.size(), 1u);
    EXPECT_FALSE(timer_is_running(t.handle));
}

TEST_F(EventLoopTest, RepeatCountsFollowTheCallersConvention) {
    struct Case {
        int repeat;
        size_t expiries_in_10s;
    };
    // Both -1 and 0 repeat without end, giving 10 expiries in 10 s at 1000 ms; a positive number
    // is the exact count of expiries.
    for (const Case c : {Case{-1, 10}, Case{0, 10}, Case{1, 1}, Case{3, 3}}) {
        // Each case expects its first expiry at 1000 ms, so the clock has to be back at 0 here,
        // and the new root is the only thing in the loop body that can do it. It also matters
        // because the previous case's probe is gone while its endless timer was never destroyed.
        TempRoot fresh;
        Trace local;
        TimerProbe p{&local, "r"};
        p.handle = create_timer(1000, &p, probe_expired);
        start_timer(p.handle, c.repeat);
        loop_advance(10000);
        EXPECT_EQ(local.entries.size(), c.expiries_in_10s) << "repeat " << c.repeat;
        if (!local.entries.empty()) {
            EXPECT_EQ(local.entries.front(), "r@1000");
        }
    }
}

TEST_F(EventLoopTest, StartingARunningTimerRestartsItsFullPeriod) {
    TimerProbe &t = probe("t", 60000);
    start_timer(t.handle, 1);
    loop_advance(59000);
    start_timer(t.handle, 1);  // input arrived: silence counts from now
    // The restart at 59000 moves the deadline from 60000 to 59000 + 60000 = 119000, so this
    // stretch, which ends at 118999, passes the old deadline and must stay silent.
    loop_advance(59999);
    EXPECT_TRUE(trace.entries.empty());
    loop_advance(1);
    EXPECT_EQ(trace.entries, Entries{"t@119000"});
}

TEST_F(EventLoopTest, IntervalZeroAtCreationIsSetBeforeTheStart) {
    TimerProbe &t = probe("t", 0);
    set_timer_interval(t.handle, 1500);
    start_timer(t.handle, 1);
    loop_advance(1499);
    EXPECT_TRUE(trace.entries.empty());
    loop_advance(1);
    EXPECT_EQ(trace.entries, Entries{"t@1500"});
}

TEST_F(EventLoopTest, StartedWithIntervalZeroFiresAtTheNextTurn) {
    TimerProbe &t = probe("t", 0);
    start_timer(t.handle, 1);
    // Advancing by 0 still runs a turn at the present moment, which is enough for a timer that is
    // already due.
    loop_advance(0);
    EXPECT_EQ(trace.entries, Entries{"t@0"});
}

TEST_F(EventLoopTest, DueTimersFireByDeadlineThenByArmingOrder) {
    TimerProbe &late = probe("late", 3000);
    TimerProbe &b = probe("b", 2000);
    TimerProbe &a = probe("a", 2000);
    TimerProbe &tick = probe("tick", 1000);
    // The names are out of alphabetical order on purpose of the check: b is armed before a, so at
    // 2000 ms b comes first. "late", armed at 0, likewise precedes the "tick" re-armed at 2000
    // when both are due at 3000.
    start_timer(late.handle, 1);
    start_timer(b.handle, 1);
    start_timer(a.handle, 1);
    start_timer(tick.handle, -1);
    loop_advance(3000);
    // At 2000 ms "tick" was re-armed at its 1000 ms expiry, after b and a were armed.
    EXPECT_EQ(trace.entries,
              (Entries{"tick@1000", "b@2000", "a@2000", "tick@2000", "late@3000", "tick@3000"}));
}

TEST_F(EventLoopTest, StoppedTimerNeverFiresAndStoppingTwiceIsHarmless) {
    TimerProbe &t = probe("t", 100);
    start_timer(t.handle, -1);
    // Covers the expiries at 100 and 200 and ends halfway to 300, so the stop hits a timer that is
    // armed and waiting.
    loop_advance(250);
    EXPECT_EQ(stop_timer(t.handle), 0);
    EXPECT_EQ(stop_timer(t.handle), 0);
    loop_advance(1000);
    EXPECT_EQ(trace.entries, (Entries{"t@100", "t@200"}));
}

// While its callback runs, a repeating timer may be destroyed, stopped or re-timed, and what the
// callback did must win over the automatic repeat. Left alone, each of these timers would fire ten
// times in the 1000 ms.
TEST_F(EventLoopTest, CallbacksMayChangeTheirOwnTimer) {
    struct Case {
        const char *what;
        void (*action)(TimerProbe *);
        Entries expected;
    };
    const Case cases[] = {
        {"destroys itself", [](TimerProbe *p) { destroy_timer(p->handle); }, {"t@100"}},
        {"stops itself", [](TimerProbe *p) { stop_timer(p->handle); }, {"t@100"}},
        {"re-times itself as a one-shot",
         [](TimerProbe *p) {
             // The new period counts from the expiry being handled: 100 + 250 = 350.
             set_timer_interval(p->handle, 250);
             start_timer(p->handle, 1);
             // Makes the change happen once. If the action stayed, the expiry at 350 would arm
             // another at 600, and that one another at 850.
             p->action = nullptr;
         },
         {"t@100", "t@350"}},
        {"re-times its period",
         [](TimerProbe *p) {
             set_timer_interval(p->handle, 300);
             // The start inside the callback replaces the old 100 ms rhythm: 100 + 300 = 400, then
             // 700 and 1000.
             start_timer(p->handle, -1);
             p->action = nullptr;
         },
         {"t@100", "t@400", "t@700", "t@1000"}},
    };
    for (const Case &c : cases) {
        TempRoot fresh;
        Trace local;
        TimerProbe p{&local, "t"};
        p.action = c.action;
        p.handle = create_timer(100, &p, probe_expired);
        start_timer(p.handle, -1);
        loop_advance(1000);
        EXPECT_EQ(local.entries, c.expected) << c.what;
    }
}

TEST_F(EventLoopTest, ATimerDestroyedByAnotherDueAtTheSameMomentNeverFires) {
    TimerProbe &killer = probe("killer", 500);
    TimerProbe &victim = probe("victim", 500);
    killer.other = &victim;
    killer.action = [](TimerProbe *p) { destroy_timer(p->other->handle); };
    // Both are due at 500, and the killer is armed first, so it fires first and the victim is
    // destroyed while already due in the same pass.
    start_timer(killer.handle, 1);
    start_timer(victim.handle, 1);
    const int before = loop_timer_count();
    loop_advance(1000);
    EXPECT_EQ(trace.entries, Entries{"killer@500"});
    // Only the victim leaves the count. The killer has fired its single time but still counts,
    // because a finished one-shot exists until it is destroyed.
    EXPECT_EQ(loop_timer_count(), before - 1);
    EXPECT_EQ(start_timer(victim.handle, 1), -1);  // the handle is no longer valid
}

TEST_F(EventLoopTest, HandlesOfAReplacedLoopAreRefused) {
    TimerProbe &t = probe("t", 100);
    // Replaces the loop along with its timers, so the handle taken before now belongs to nothing.
    // Refusal is -1, unlike stopping an idle timer of the current loop, which returns 0.
    loop_use_virtual_clock();
    EXPECT_EQ(start_timer(t.handle, 1), -1);
    EXPECT_EQ(stop_timer(t.handle), -1);
    EXPECT_EQ(destroy_timer(t.handle), -1);
    EXPECT_EQ(start_timer(nullptr, 1), -1);
}

TEST_F(EventLoopTest, StaleHandlesNeverReachANewTimer) {
    constexpr int COUNT = 50;
    // Handles of destroyed timers, and of timers of a loop that was replaced since.
    std::vector<TimerHandle> destroyed, replaced;
    for (int i = 0; i < COUNT; ++i) {
        const TimerHandle old = create_timer(100, nullptr, [](void *) {});
        destroy_timer(old);
        destroyed.push_back(old);
        replaced.push_back(create_timer(100, nullptr, [](void *) {}));
    }
    loop_use_virtual_clock();
    std::vector<TimerHandle> fresh;
    // As many new timers as there are old handles, 50 + 50 = 100, so storage reused from an old
    // timer would give a stale handle something to hit.
    for (int i = 0; i < 2 * COUNT; ++i) fresh.push_back(create_timer(100, nullptr, [](void *) {}));
    for (const std::vector<TimerHandle> *stale : {&destroyed, &replaced}) {
        for (const TimerHandle handle : *stale) {
            EXPECT_EQ(start_timer(handle, 1), -1);
            EXPECT_EQ(set_timer_interval(handle, 5), -1);
            EXPECT_FALSE(timer_is_running(handle));
        }
    }
    // Checked before the stale destroys below: had one of the stale starts reached a new timer, it
    // would be running now.
    for (const TimerHandle handle : fresh) EXPECT_FALSE(timer_is_running(handle));
    for (const std::vector<TimerHandle> *stale : {&destroyed, &replaced})
        for (const TimerHandle handle : *stale) EXPECT_EQ(destroy_timer(handle), -1);
    EXPECT_EQ(loop_timer_count(), 2 * COUNT) << "no new timer was destroyed through an old handle";
}

// ---- passes: a timer armed during a pass fires in a later one ------------------------------

// A 0 ms timer that restarts itself from its callback, up to `limit` times.
struct Restarter {
    Trace *trace;
    TimerHandle handle;
    int limit;
    int fired = 0;
};

void restart_expired(void *context) {
    auto *r = static_cast<Restarter *>(context);
    r->trace->note("zero");
    // Restarting from inside the callback makes the timer due again at the same millisecond, which
    // would loop forever in a pass that kept picking up newly due timers.
    if (++r->fired < r->limit) start_timer(r->handle, 1);
}

TEST_F(EventLoopTest, ZeroTimerRestartedFromItsCallbackFiresOncePerTurn) {
    // The limit is far above the seven expiries expected, so the loop and not the limit must hold
    // the timer back. A pass that served re-armed timers would note 100 entries in the first
    // advance.
    Restarter r{&trace, nullptr, 100};
    r.handle = create_timer(0, &r, restart_expired);
    start_timer(r.handle, 1);
    loop_advance(0);
    EXPECT_EQ(trace.entries, Entries{"zero@0"});
    loop_advance(0);
    // The return value is the number of callbacks run in the turn.
    EXPECT_EQ(loop_run_once(0), 1);
    EXPECT_EQ(trace.entries, (Entries{"zero@0", "zero@0", "zero@0"}));
    // Within a longer advance, one turn per millisecond.
    loop_advance(3);
    EXPECT_EQ(trace.entries,
              (Entries{"zero@0", "zero@0", "zero@0", "zero@0", "zero@1", "zero@2", "zero@3"}));
}

struct TurnProbe {
    std::vector<std::string> calls;
    TimerHandle handle;
    int restarts_left = 0;
};

void turn_socket_ready(void *context, int, int fd) {
    char byte = 0;
    // Takes one datagram per call and leaves the others queued, so the descriptor is still
    // readable in the next turn.
    ssize_t got = read(fd, &byte, 1);
    (void)got;
    static_cast<TurnProbe *>(context)->calls.push_back(std::string("read ") + byte);
}

void turn_timer_expired(void *context) {
    auto *p = static_cast<TurnProbe *>(context);
    p->calls.push_back("timer@" + std::to_string(loop_now_ms()));
    if (p->restarts_left-- > 0) start_timer(p->handle, 1);
}

TEST_F(EventLoopTest, DescriptorsAreServedBetweenThePassesOfAZeroTimer) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds), 0);
    TurnProbe p;
    // Two restarts give three expiries, one for each of the three datagrams.
    p.restarts_left = 2;
    p.handle = create_timer(0, &p, turn_timer_expired);
    ASSERT_EQ(register_sock(fds[0], 1, &p, turn_socket_ready), 0);
    for (const char *datagram : {"a", "b", "c"}) ASSERT_EQ(write(fds[1], datagram, 1), 1);
    start_timer(p.handle, 1);
    // Each turn: one datagram (the descriptor stays readable), then the timer's one pass.
    EXPECT_EQ(loop_run_once(0), 2);
    EXPECT_EQ(loop_run_once(0), 2);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"read a", "timer@0", "read b", "timer@0"}));
    // The first turn of the advance happens at the current moment, so the last read and expiry are
    // still at 0 ms. After that the socket is empty and the timer is not restarted, and the
    // remaining time adds nothing.
    loop_advance(5);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"read a", "timer@0", "read b", "timer@0", "read c",
                                                 "timer@0"}));
    unregister_sock(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// ---- repeating timers keep their period --------------------------------------------------

TEST_F(EventLoopTest, RepeatingTimerWokenPeriodsLateFiresOnceAndSkipsWhatItMissed) {
    struct Case {
        uint64_t stall_ms;  // from the start, at 0 ms
        Entries expected;   // through 400 ms
    };
    // Deadlines lie at multiples of 40 from the start. Waking at 299 gives one late expiry and
    // then 320, only 21 ms later, since the next deadline comes from the grid and not from the
    // wake-up. Waking at 79 is late for 40 alone, so 80 is still served.
    const Case cases[] = {
        {280, {"pump@280", "pump@320", "pump@360", "pump@400"}},  // 6 periods late, on a deadline
        {299, {"pump@299", "pump@320", "pump@360", "pump@400"}},
        {79,
         {"pump@79", "pump@80", "pump@120", "pump@160", "pump@200", "pump@240", "pump@280",
          "pump@320", "pump@360", "pump@400"}},  // late, but by less than a period
    };
    for (const Case &c : cases) {
        TempRoot fresh;
        Trace local;
        TimerProbe p{&local, "pump"};
        p.handle = create_timer(40, &p, probe_expired);
        start_timer(p.handle, -1);
        // Moves the clock without serving timers, as if the process had been held up; the single
        // turn after it handles the late expiry.
        loop_stall(c.stall_ms);
        loop_run_once(0);
        loop_advance(400 - c.stall_ms);
        EXPECT_EQ(local.entries, c.expected) << "stalled " << c.stall_ms << " ms";
    }
}

// A poll that stops and starts its timer once at every expiry, as the GPIO poll does.
void restart_once(TimerProbe *p) {
    stop_timer(p->handle);
    start_timer(p->handle, 1);
}

// Woken late for an expiry, a timer started again from its own callback still counts from
// the deadline it fired for: late wake-ups never shift it.  Late by more than a period, it
// moves on to the first deadline of its period still ahead.
TEST_F(EventLoopTest, TimerStartedAgainFromItsOwnCallbackKeepsItsPeriodWhenWokenLate) {
    struct Case {
        uint64_t stall_ms;  // from 400 ms, 100 ms before the first deadline
        Entries expected;   // through 2000 ms
    };
    const Case cases[] = {
        {100, {"poll@500", "poll@1000", "poll@1500", "poll@2000"}},
        {130, {"poll@530", "poll@1000", "poll@1500", "poll@2000"}},
        {599, {"poll@999", "poll@1000", "poll@1500", "poll@2000"}},
        {700, {"poll@1100", "poll@1500", "poll@2000"}},  // more than a period late
    };
    for (const Case &c : cases) {
        TempRoot fresh;
        Trace local;
        TimerProbe p{&local, "poll"};
        p.action = restart_once;
        p.handle = create_timer(500, &p, probe_expired);
        start_timer(p.handle, 1);
        loop_advance(400);
        loop_stall(c.stall_ms);
        loop_run_once(0);
        loop_advance(2000 - loop_now_ms());
        EXPECT_EQ(local.entries, c.expected) << "stalled " << c.stall_ms << " ms";
    }
}

// A start from anywhere but the timer's own callback counts from its moment.
TEST_F(EventLoopTest, TimerStartedFromAnotherCallbackCountsFromItsMoment) {
    TimerProbe &late = probe("late", 300);
    TimerProbe &starter = probe("starter", 100);
    starter.other = &late;
    starter.action = [](TimerProbe *p) { start_timer(p->other->handle, 1); };
    start_timer(starter.handle, 1);
    loop_advance(50);
    loop_stall(20);  // the starter comes 20 ms late
    loop_advance(1000 - loop_now_ms());
    EXPECT_EQ(trace.entries, (Entries{"starter@100", "late@400"}));
}

// On a grid of 500 ms the periodic timers whose periods are whole steps come onto the grid
// after their first period, whatever their phase: then they fall due together and fire in
// one pass, by deadline and then in arming order.  A period that is not a whole number of
// steps keeps its phase, and a one-shot start from outside is exact.
TEST_F(EventLoopTest, PeriodicTimersComeOntoTheSharedGridAndFireTogether) {
    loop_set_grid_ms(500);
    TimerProbe &poll = probe("poll", 500);
    poll.action = restart_once;
    TimerProbe &blink = probe("blink", 1000);
    blink.action = restart_once;
    TimerProbe &step = probe("step", 1000);
    TimerProbe &pump = probe("pump", 300);
    TimerProbe &once = probe("once", 700);
    loop_advance(120);
    start_timer(poll.handle, 1);  // 620, then 1120 moved up to 1500
    loop_advance(190);
    start_timer(blink.handle, 1);  // 1310, then 2310 moved up to 2500
    start_timer(step.handle, -1);  // 1310, then 2310 moved up to 2500
    start_timer(pump.handle, -1);  // 610, 910, ...: not a whole number of steps
    start_timer(once.handle, 1);   // 1010
    // At 2500 blink and step (armed for it at 1310) come before poll (armed for it at 2000).
    loop_advance(3000 - loop_now_ms());
    EXPECT_EQ(
        trace.entries,
        (Entries{"pump@610", "poll@620", "pump@910", "once@1010", "pump@1210", "blink@1310",
                 "step@1310", "poll@1500", "pump@1510", "pump@1810", "poll@2000", "pump@2110",
                 "pump@2410", "blink@2500", "step@2500", "poll@2500", "pump@2710", "poll@3000"}));
}

TEST_F(EventLoopTest, StallNeedsTheVirtualClock) {
    loop_use_monotonic_clock();
    LogCapture log;
    const uint64_t before = loop_now_ms();
    loop_stall(100000);
    // On the real clock only the few moments between the two readings may pass, so the refused
    // stall must not add its 100000 ms.
    EXPECT_LT(loop_now_ms() - before, 100000u);
    EXPECT_EQ(log.count(2, "FAILED: loop_stall needs the virtual clock"), 1);
    loop_use_virtual_clock();
}

// A start taken at 100 ms and made at 150 ms: the deadline counts from 100 ms, and among equal
// deadlines the timer sits where a start at 100 ms put it, before "later", started at 120 ms.
TEST_F(EventLoopTest, ATakenStartIsMadeWithItsMomentAndPlace) {
    TimerProbe &taken = probe("taken", 200);
    TimerProbe &later = probe("later", 180);
    TimerProbe &early = probe("early", 10);
    start_timer(taken.handle, 1);
    start_timer(early.handle, 1);
    loop_advance(100);
    const TimerStart start = loop_take_start();
    EXPECT_EQ(start.at_ms, 100u);
    loop_advance(20);
    start_timer(later.handle, 1);
    loop_advance(30);
    // Replaces the start made at 0, which is still waiting for 200. The new deadline is 100 + 200
    // = 300, equal to that of "later" at 120 + 180.
    EXPECT_EQ(start_timer_taken(taken.handle, 1, start), 0);
    EXPECT_EQ(loop_next_deadline_ms(), 300u);
    loop_advance(200);
    EXPECT_EQ(trace.entries, (Entries{"early@10", "taken@300", "later@300"}));
    // With no timer armed, the next deadline is the largest 64-bit value.
    EXPECT_EQ(loop_next_deadline_ms(), UINT64_MAX);
    EXPECT_EQ(start_timer_taken(nullptr, 1, start), -1);
}

// Every change of a timer changes the generation; the clock alone and reading do not.
TEST_F(EventLoopTest, TheGenerationCountsEveryChangeOfATimer) {
    TimerProbe &t = probe("t", 10);
    uint64_t seen = loop_timer_generation();
    // Tells whether the generation moved since the previous call and takes the new value as the
    // baseline, so each check covers only the step just before it and the order of the steps
    // matters.
    const auto changed = [&seen] {
        const uint64_t now = loop_timer_generation();
        const bool moved = now != seen;
        seen = now;
        return moved;
    };
    loop_advance(5);
    EXPECT_FALSE(changed()) << "time alone";
    start_timer(t.handle, -1);
    EXPECT_TRUE(changed()) << "start";
    set_timer_interval(t.handle, 20);
    EXPECT_TRUE(changed()) << "interval";
    // Started at 5 with 10 ms, the timer is due at 15, which is where this advance ends. The check
    // needs the expiry to happen here, so the new interval of 20 must not have moved the deadline
    // already set.
    loop_advance(10);
    EXPECT_TRUE(changed()) << "expiry";
    // The query returns false for a null handle, so the right-hand side is evaluated and the
    // generation is really compared.
    EXPECT_FALSE(timer_is_running(nullptr) || changed()) << "a query";
    loop_take_start();
    EXPECT_TRUE(changed()) << "a taken start";
    stop_timer(t.handle);
    EXPECT_TRUE(changed()) << "stop";
    destroy_timer(t.handle);
    EXPECT_TRUE(changed()) << "destroy";
    loop_use_virtual_clock();
    EXPECT_TRUE(changed()) << "a fresh loop";
}

struct ItimerProbe {
    Trace *trace;
    int arg_seen = 0;
};

TEST_F(EventLoopTest, IntervalTimerPumpsWithItsFirstDelayThenItsPeriod) {
    ItimerProbe p{&trace};
    static int marker = 7;
    register_itimer(
        &p,
        [](void *context, void *arg) {
            auto *probe = static_cast<ItimerProbe *>(context);
            probe->trace->note("pump");
            probe->arg_seen = *static_cast<int *>(arg);
        },
        &marker);
    // First expiry after 10 ms, then every 40: 10, 50, 90. The next would be at 130, beyond the
    // advance.
    start_itimer(10, 40);
    loop_advance(100);
    EXPECT_EQ(trace.entries, (Entries{"pump@10", "pump@50", "pump@90"}));
    EXPECT_EQ(p.arg_seen, 7);
    stop_itimer();
    loop_advance(1000);
    EXPECT_EQ(trace.entries.size(), 3u);
}

// ---- descriptors -----------------------------------------------------------------------

struct SocketProbe {
    std::vector<std::string> *calls;
    std::string name;
    int fd;
    SocketProbe *other = nullptr;
    bool close_self = false;
};

void socket_ready(void *context, int events, int fd) {
    auto *probe = static_cast<SocketProbe *>(context);
    EXPECT_EQ(fd, probe->fd);
    probe->calls->push_back(probe->name + ((events & LOOP_EV_READABLE) ? " readable" : " other"));
    // Reading empties the socket of its one-byte datagram, so the descriptor is not reported again
    // in the next turn.
    char buffer[16];
    ssize_t got = read(fd, buffer, sizeof buffer);
    (void)got;
    if (probe->other != nullptr) {
        // Unregistered before it is closed: a closed number can be handed out again by the system,
        // and a registration left behind would then refer to a different file.
        unregister_sock(probe->other->fd);
        close(probe->other->fd);
    }
    if (probe->close_self) {
        unregister_sock(fd);
        close(fd);
    }
}

class SocketPair {
  public:
    // A non-fatal check, because the fatal ASSERT macros of GoogleTest return from the function
    // and cannot be used in a constructor.
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds_), 0); }
    ~SocketPair() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    int ours() const { return fds_[0]; }
    // To be called once a callback has closed our end; otherwise the destructor would close that
    // number a second time.
    void forget_ours() { fds_[0] = -1; }
    // Sends only the first byte of the text, whatever its length.
    void send(const char *text) const { EXPECT_GT(write(fds_[1], text, 1), 0); }

  private:
    int fds_[2] = {-1, -1};
};

TEST_F(EventLoopTest, ReadableDescriptorReachesItsCallback) {
    std::vector<std::string> calls;
    SocketPair pair;
    SocketProbe p{&calls, "a", pair.ours()};
    ASSERT_EQ(register_sock(pair.ours(), 1, &p, socket_ready), 0);
    EXPECT_EQ(loop_run_once(0), 0);
    pair.send("x");
    EXPECT_EQ(loop_run_once(1000), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"a readable"});
    EXPECT_EQ(unregister_sock(pair.ours()), 0);
    EXPECT_EQ(unregister_sock(pair.ours()), -1);
}

TEST_F(EventLoopTest, CallbackMayCloseItsOwnAndAnotherReadyDescriptor) {
    std::vector<std::string> calls;
    SocketPair first, second;
    SocketProbe p1{&calls, "first", first.ours()};
    SocketProbe p2{&calls, "second", second.ours()};
    p1.close_self = true;
    p2.close_self = true;
    p1.other = &p2;  // whichever runs first removes the other
    p2.other = &p1;
    register_sock(first.ours(), 1, &p1, socket_ready);
    register_sock(second.ours(), 1, &p2, socket_ready);
    first.send("x");
    second.send("y");
    loop_advance(0);
    // Both ends were closed by the one callback that ran. They are forgotten before the ASSERT
    // below, which returns early on failure and would leave the destructors to close them again.
    first.forget_ours();
    second.forget_ours();
    ASSERT_EQ(calls.size(), 1u);  // the second one was released before its turn
    EXPECT_EQ(loop_sock_count(), 0);
}

// The turn hook sees the end of every turn that ran a callback (and the first turn after it
// was set): after the descriptors served and the timers fired, at the moment of the turn; a
// fresh loop has none.
TEST_F(EventLoopTest, TurnHookRunsAfterEveryTurn) {
    TimerProbe &a = probe("a", 100);
    TimerProbe &b = probe("b", 250);
    start_timer(a.handle, -1);
    start_timer(b.handle, 1);
    loop_set_turn_hook([](void *context) { static_cast<Trace *>(context)->note("turn"); }, &trace);
    loop_advance(300);
    EXPECT_EQ(trace.entries, (Entries{"turn@0", "a@100", "turn@100", "a@200", "turn@200", "b@250",
                                      "turn@250", "a@300", "turn@300"}));
    trace.entries.clear();
    stop_timer(a.handle);
    SocketPair pair;
    std::vector<std::string> calls;
    SocketProbe p{&calls, "s", pair.ours()};
    ASSERT_EQ(register_sock(pair.ours(), 1, &p, socket_ready), 0);
    pair.send("x");
    loop_run_once(1000);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(trace.entries, Entries{"turn@300"});
    trace.entries.clear();
    loop_run_once(0);
    loop_advance(50);
    EXPECT_TRUE(trace.entries.empty()) << "turns that ran no callback changed nothing";
    unregister_sock(pair.ours());
    loop_use_virtual_clock();
    trace.entries.clear();
    loop_advance(1000);
    EXPECT_TRUE(trace.entries.empty());
}

// The dispatch observer brackets every callback: its context, and a timer's interval.
TEST_F(EventLoopTest, DispatchObserverBracketsEveryCallback) {
    TimerProbe &a = probe("a", 40);
    start_timer(a.handle, 2);
    SocketPair pair;
    std::vector<std::string> calls;
    SocketProbe s{&calls, "s", pair.ours()};
    ASSERT_EQ(register_sock(pair.ours(), 1, &s, socket_ready), 0);
    struct Seen {
        Trace *trace;
        const void *timer_context;
        const void *socket_context;
    } seen{&trace, &a, &s};
    // The entries read phase, kind, timer flag, interval. The flag prints as 1 or 0, and a socket
    // has interval 0, so the timer gives "begin timer 1 40" and the socket "begin socket 0 0".
    loop_set_dispatch_observer(
        [](void *context, const LoopDispatch &dispatch, bool begin) {
            auto *w = static_cast<Seen *>(context);
            const std::string who = dispatch.context == w->timer_context    ? "timer"
                                    : dispatch.context == w->socket_context ? "socket"
                                                                            : "?";
            w->trace->note(std::string(begin ? "begin " : "end ") + who + " " +
                           std::to_string(dispatch.timer) + " " +
                           std::to_string(dispatch.interval_ms));
        },
        &seen);
    loop_advance(40);
    pair.send("x");
    loop_run_once(1000);
    // Removes the observer, so the second expiry appears as a bare "a@80" with no brackets around
    // it.
    loop_set_dispatch_observer(nullptr, nullptr);
    loop_advance(40);
    EXPECT_EQ(trace.entries, (Entries{"begin timer 1 40@40", "a@40", "end timer 1 40@40",
                                      "begin socket 0 0@40", "end socket 0 0@40", "a@80"}));
    unregister_sock(pair.ours());
}

// A timer that has run once keeps its place in the queue's memory: starting, stopping,
// restarting and firing it again allocate nothing (a state timeout is armed at every state
// change, a call's timers start and stop every call).
TEST_F(EventLoopTest, TimersThatRanOnceStartAndStopWithoutAllocating) {
    TimerProbe &once = probe("once", 30);
    TimerProbe &every = probe("every", 10);
    start_timer(once.handle, 1);
    start_timer(every.handle, -1);
    // The warm-up: "once" fires at 30 and "every" at 10, 20 and 30, which makes the 4 entries
    // counted apart at the end.
    loop_advance(30);
    stop_timer(every.handle);
    trace.entries.reserve(1000);  // the trace's own growth is not the loop's
    const uint64_t before = heap_allocations();
    for (int round = 0; round < 100; ++round) {
        start_timer(once.handle, 1);
        start_timer(every.handle, 3);
        stop_timer(once.handle);
        start_timer(once.handle, 1);
        // Each round spans 30 ms and adds one expiry of "once" and three of "every", so 100 rounds
        // give 400 entries, within the reserved 1000. The entries are short, at most ten
        // characters as in "every@3030", which common string implementations store without the
        // heap.
        loop_advance(30);
    }
    EXPECT_EQ(heap_allocations() - before, 0u);
    EXPECT_EQ(trace.entries.size(), 4u + 100u * 4u);
}

TEST_F(EventLoopTest, RegistrationOfABadDescriptorFails) {
    EXPECT_EQ(register_sock(-1, 1, nullptr, socket_ready), -1);
    // A plausible number that relies on no descriptor 999 being open in the test process.
    EXPECT_EQ(register_sock(999, 1, nullptr, socket_ready), -1);
    EXPECT_EQ(loop_sock_count(), 0);
}

// ---- app_run --------------------------------------------------------------------------

// The one place where the process really comes late: the next deadline still counts from the
// one that fired, on the period's grid.
TEST(EventLoopRun, RepeatingTimerOnTheRealClockKeepsItsGridWhenWokenLate) {
    constexpr uint64_t PERIOD_MS = 40;
    loop_use_monotonic_clock();
    TimerHandle pump = create_timer(PERIOD_MS, nullptr, [](void *) {});
    start_timer(pump, -1);
    const uint64_t first = loop_next_deadline_ms();
    // Wakes at least 10 ms past the first deadline. With that deadline at 1040 and the wake-up at
    // 1050, the next must be 1080; counting from the wake-up would give 1090, which is 10 off the
    // grid.
    std::this_thread::sleep_for(std::chrono::milliseconds(PERIOD_MS + 10));
    EXPECT_EQ(loop_run_once(0), 1);
    const uint64_t next = loop_next_deadline_ms();
    EXPECT_GT(next, loop_now_ms());
    // A remainder rather than an exact 40, because the sleep may overrun by further periods and
    // the grid must hold then too.
    EXPECT_EQ((next - first) % PERIOD_MS, 0u) << "next " << next << ", first " << first;
    loop_use_virtual_clock();
}

TEST(EventLoopRun, ReturnsOnSigterm) {
    loop_use_monotonic_clock();
    // The signal is raised from within a running loop, so app_run has to catch it and return 0
    // instead of letting it end the test process.
    TimerHandle t = create_timer(1, nullptr, [](void *) { kill(getpid(), SIGTERM); });
    start_timer(t, 1);
    EXPECT_EQ(app_run(), 0);
    loop_use_virtual_clock();
}

// A daemon that catches the stop signals before its start-up: a SIGTERM during start-up makes
// app_run return at once, before any timer, instead of ending the process.
void stop_asked_during_start_up() {
    loop_use_monotonic_clock();
    app_catch_stop_signals();
    // Static, so that the captureless lambda, which converts to a plain function pointer, can set
    // it.
    static bool fired = false;
    TimerHandle t = create_timer(0, nullptr, [](void *) { fired = true; });
    start_timer(t, 1);
    raise(SIGTERM);
    const int result = app_run();
    // Ends the child process directly with the verdict as its exit code: 0 only if app_run
    // returned 0 and the timer, due at once, never fired.
    std::_Exit(result == 0 && !fired ? 0 : 1);
}

TEST(EventLoopRunDeathTest, ASigtermBeforeTheRunEndsItAtOnce) {
    // The body runs in a child process. If the signal were not caught, the child would die by it,
    // which does not match a normal exit with code 0.
    EXPECT_EXIT(stop_asked_during_start_up(), ::testing::ExitedWithCode(0), "");
}

// SIGHUP leaves the run going, with a log line: the daemon has nothing to reload.  One comes
// before the run and one during it, the second only once the first was logged (two pending
// together are one signal), and the run ends once both were: nothing hangs on the speed of
// the machine.
constexpr const char *SIGHUP_LINE =
    "CHECK POINT: SIGHUP ignored: settings are read when they are used";
LogCapture *hangup_log = nullptr;

void hangup_during_the_run() {
    loop_use_monotonic_clock();
    app_catch_stop_signals();
    LogCapture log;
    hangup_log = &log;
    static bool second_raised = false;
    static int steps = 0;
    TimerHandle step = create_timer(1, nullptr, [](void *) {
        const int logged = hangup_log->count(3, SIGHUP_LINE);
        if (logged >= 2 || ++steps > 60000) {
            loop_stop();
        } else if (logged == 1 && !second_raised) {
            second_raised = true;
            raise(SIGHUP);
        }
    });
    start_timer(step, 0);
    raise(SIGHUP);  // before the run
    const int result = app_run();
    std::_Exit(result == 0 && second_raised && log.count(3, SIGHUP_LINE) == 2 ? 0 : 1);
}

TEST(EventLoopRunDeathTest, SighupIsLoggedAndTheRunGoesOn) {
    EXPECT_EXIT(hangup_during_the_run(), ::testing::ExitedWithCode(0), "");
}

TEST(EventLoopRun, ReturnsOnLoopStopAndRunsDueTimersFirst) {
    loop_use_monotonic_clock();
    static int fired = 0;
    // The static outlives the test body, so it is reset for runs that repeat the test in one
    // process.
    fired = 0;
    TimerHandle a = create_timer(0, nullptr, [](void *) { ++fired; });
    // Due 2 ms after the start, while the other timer is due at once, so that one has fired by the
    // time the loop is told to stop.
    TimerHandle stop = create_timer(2, nullptr, [](void *) { loop_stop(); });
    start_timer(a, 1);
    start_timer(stop, 1);
    EXPECT_EQ(app_run(), 0);
    EXPECT_EQ(fired, 1);
    loop_use_virtual_clock();
}

}  // namespace
