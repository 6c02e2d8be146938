/*
 * Checks the scheduled restart of the device on virtual time, both at an interval in minutes and
 * at a daily time of day. A recording starter takes the place of the program start, and the local
 * clock is computed from the loop's time, so loop_advance() moves the timers and the time of day
 * together. A typical test stores its settings with enable(), calls ata_auto_reboot_init(),
 * advances the loop and compares the recorded starts. Settings and hooks have to be in place
 * before that init call. The one registered line plays a call in progress through its hook state,
 * which holds a due restart back.
 */
#include "device/auto_reboot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/coordinator.h"
#include "device_fixture.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/spawn.h"
#include "support/log_capture.h"

namespace {

// The units are 64 bits wide because the longest cases need it: 40000 * MINUTE is 2,400,000,000,
// more than a signed 32-bit number holds.
constexpr uint64_t SECOND = 1000;
constexpr uint64_t MINUTE = 60 * SECOND;
constexpr uint64_t HOUR = 60 * MINUTE;
constexpr uint64_t DAY = 24 * HOUR;

// What the schedule started, and when.
struct Start {
    uint64_t time_ms;
    std::string path;
    std::vector<std::string> argv;
};
// Global because the starter is a plain function pointer without a context; the fixture's
// constructor empties it for each test.
std::vector<Start> starts;

// Records the call and starts nothing. The words are copied up to the null that ends argv, so the
// record does not depend on the caller's array. The positive result looks like the process id of a
// successful start.
pid_t record_start(const char *path, const char *const argv[]) {
    Start start{loop_now_ms(), path, {}};
    for (const char *const *word = argv; *word != nullptr; ++word) start.argv.push_back(*word);
    starts.push_back(start);
    return 4242;
}

// The local clock: seconds since 1970 (UTC stands for local time here) at virtual time 0.
int64_t clock_at_start = 0;

bool virtual_local_time(std::tm *out) {
    // The division drops the milliseconds, so the clock moves in whole seconds: started at
    // 03:58:30, it shows 04:00:05 after 95000 ms.
    const auto now = static_cast<std::time_t>(clock_at_start + loop_now_ms() / SECOND);
    return gmtime_r(&now, out) != nullptr;
}

// Seconds since 1970 of a day of 2024 (UTC) at `hour`:`minute`:`second`.
int64_t day_2024(int hour, int minute, int second) {
    // Midnight UTC, so the time of day is simply added: 3:58:30 adds 14310 s.
    constexpr int64_t MARCH_10_2024 = 1710028800;
    return MARCH_10_2024 + hour * 3600 + minute * 60 + second;
}

class AutoRebootTest : public DeviceFixture {
  protected:
    // The base class has reset the schedule and emptied the channel registry before this body
    // runs, so the hooks and the line set here stay in force for the test.
    AutoRebootTest() {
        starts.clear();
        clock_at_start = day_2024(12, 0, 0);
        auto_reboot_set_starter(record_start);
        auto_reboot_set_local_time(virtual_local_time);
        busy_line.line = 0;
        register_channel(0, &busy_line);
    }

    // A null time leaves REBOOT_TIME untouched; in a fresh store that means absent, which selects
    // the daily restart at 4:00.
    void enable(const char *reboot_time) {
        setsyscfg("AUTO_REBOOT", "1");
        if (reboot_time != nullptr) setsyscfg("REBOOT_TIME", reboot_time);
    }

    std::vector<uint64_t> reboot_times() const {
        std::vector<uint64_t> times;
        for (const Start &start : starts) times.push_back(start.time_ms);
        return times;
    }

    // Zeroed, so the line begins free; a test sets hook_state to 1 for a call in progress and back
    // to 0 to end it.
    LineChannel busy_line{};
};

TEST_F(AutoRebootTest, OffMeansNoTimerAndNoRestart) {
    // The cast gives both elements the same type; a bare nullptr next to a string would leave the
    // list without one.
    for (const char *setting : {static_cast<const char *>(nullptr), "0"}) {
        if (setting != nullptr) setsyscfg("AUTO_REBOOT", setting);
        // A valid interval is stored as well, so only the switch keeps the restart away; with it
        // on, three days would hold 72 intervals of an hour.
        setsyscfg("REBOOT_TIME", "60");
        const int timers = loop_timer_count();
        ata_auto_reboot_init();
        EXPECT_EQ(loop_timer_count(), timers);
        EXPECT_EQ(auto_reboot_state().timer, nullptr);
        loop_advance(3 * DAY);
        EXPECT_TRUE(starts.empty());
    }
}

TEST_F(AutoRebootTest, IntervalInMinutes) {
    struct Case {
        const char *reboot_time;
        uint64_t first_ms;
    };
    // The limit is 4,294,967,295 ms: 71582 minutes are 4,294,920,000 ms and fit, 71583 would be
    // 4,294,980,000 ms and are capped. Anything that reads as less than 60, including negative
    // numbers and text without digits, becomes one hour.
    const Case cases[] = {
        {"120", 2 * HOUR},
        {"61", 61 * MINUTE},
        {"60", HOUR},
        {"30", HOUR},  // below the one-hour minimum
        {"0", HOUR},
        {"-5", HOUR},
        {"abc", HOUR},                      // no digits: 0 minutes
        {"40000", 40000 * MINUTE},          // 27 days: beyond a 32-bit product of ms
        {"71582", 71582 * MINUTE},          // the longest whole number of minutes kept
        {"71583", REBOOT_MAX_INTERVAL_MS},  // one more is capped
        {"99999999999999999999", REBOOT_MAX_INTERVAL_MS},  // beyond 64 bits
        {"-99999999999999999999", HOUR},
        {"\n-99999999999999999999", HOUR},  // white space before the sign, as in any number
    };
    for (const Case &c : cases) {
        auto_reboot_reset_for_tests();
        auto_reboot_set_starter(record_start);
        starts.clear();
        enable(c.reboot_time);
        // The loop's time runs on from case to case, so the expected restart is counted from here
        // and not from zero.
        const uint64_t start = loop_now_ms();
        ata_auto_reboot_init();
        EXPECT_EQ(auto_reboot_state().reboot_mode, REBOOT_INTERVAL) << c.reboot_time;
        EXPECT_EQ(auto_reboot_state().interval_ms, c.first_ms) << c.reboot_time;
        // One millisecond short of the interval nothing may have started; the next millisecond
        // brings exactly one start.
        loop_advance(c.first_ms - 1);
        EXPECT_TRUE(starts.empty()) << c.reboot_time;
        loop_advance(1);
        EXPECT_EQ(reboot_times(), std::vector<uint64_t>{start + c.first_ms}) << c.reboot_time;
    }
}

TEST_F(AutoRebootTest, IntervalOverTheLongestIsCappedWithALogLine) {
    LogCapture log;
    // 100000 minutes would be 6,000,000,000 ms.
    enable("100000");
    ata_auto_reboot_init();
    EXPECT_EQ(auto_reboot_state().interval_ms, REBOOT_MAX_INTERVAL_MS);
    EXPECT_EQ(log.count(2,
                        "FAILED: REBOOT_TIME 100000 minutes is over the longest interval, "
                        "4294967295 ms kept"),
              1);
}

TEST_F(AutoRebootTest, DailyTimeIsCheckedBeforeItIsKept) {
    struct Case {
        const char *reboot_time;
        int hour;
        int minute;
    };
    // Hour and minute are checked separately: a bad hour becomes 4 and a bad minute 0, while the
    // other part is kept, so "-1:30" gives 4:30 and "23:315" gives 23:00. A part left empty next
    // to the colon counts as 0.
    const Case
        cases[] =
            {
                {nullptr, 4, 0},   {"", 4, 0},        {"13:45", 13, 45}, {"08:09", 8, 9},
                {"0:0", 0, 0},     {"23:59", 23, 59}, {"25:70", 4, 0},   {"24:60", 4, 0},
                {"268:00", 4, 0},   // 268 kept in 8 bits would be 12
                {"23:315", 23, 0},  // 315 kept in 8 bits would be 59
                {"-1:30", 4, 30},  {":30", 0, 30},    {"7:", 7, 0},
            };
    for (const Case &c : cases) {
        auto_reboot_reset_for_tests();
        // Needed for the case without a time, since enable() writes nothing for null and the
        // previous case's value would remain.
        unsetsyscfg("REBOOT_TIME");
        enable(c.reboot_time);
        ata_auto_reboot_init();
        // A std::string cannot be built from a null pointer, so the absent setting gets a word of
        // its own.
        const std::string what = c.reboot_time != nullptr ? c.reboot_time : "absent";
        EXPECT_EQ(auto_reboot_state().reboot_mode, REBOOT_DAILY) << what;
        EXPECT_EQ(auto_reboot_state().rb_h, c.hour) << what;
        EXPECT_EQ(auto_reboot_state().rb_m, c.minute) << what;
    }
}

TEST_F(AutoRebootTest, DailyRestartAtFourByDefault) {
    clock_at_start = day_2024(3, 58, 30);
    enable(nullptr);
    ata_auto_reboot_init();
    // Checks at 70 s (03:59:40), then every 25 s: 95 s is 04:00:05.
    loop_advance(95 * SECOND - 1);
    EXPECT_TRUE(starts.empty());
    loop_advance(1);
    ASSERT_EQ(reboot_times(), std::vector<uint64_t>{95 * SECOND});
    EXPECT_EQ(starts[0].argv, std::vector<std::string>{"reboot"});
    EXPECT_EQ(starts[0].path, root.path("/sbin/reboot"));
    // The daily check stops once the restart has been started.
    EXPECT_FALSE(timer_is_running(auto_reboot_state().timer));
}

TEST_F(AutoRebootTest, EveryMinuteIsMetByTheChecks) {
    clock_at_start = day_2024(9, 0, 0);
    // The checks are 25 s apart, so no minute can pass between two of them. Here the first one in
    // the due minute comes at 70 + 182 x 25 = 4620 s, which is 10:17:00 exactly.
    enable("10:17");
    ata_auto_reboot_init();
    loop_advance(DAY);
    // Only the first start is looked at, because a restart that leaves the device running is
    // repeated.
    ASSERT_FALSE(starts.empty());
    const uint64_t due = (77 * 60) * SECOND;  // 10:17:00
    EXPECT_GE(starts[0].time_ms, due);
    EXPECT_LT(starts[0].time_ms, due + MINUTE);
}

TEST_F(AutoRebootTest, ClockNeverSetNeverRestarts) {
    // The first check, at 70 s, finds the clock at exactly 04:00:00. The time of day fits, so it
    // is the year 1970 that holds the restart back.
    clock_at_start = 4 * 3600 - 70;  // 1970-01-01 03:58:50
    enable("4:00");
    ata_auto_reboot_init();
    loop_advance(2 * HOUR);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(timer_is_running(auto_reboot_state().timer)) << "the checks go on";
}

TEST_F(AutoRebootTest, NoLocalTimeNoRestart) {
    auto_reboot_set_local_time([](std::tm *) { return false; });
    // One minute after the fixture's noon, so the hour that follows would include the restart if
    // the time could be read.
    enable("12:01");
    ata_auto_reboot_init();
    loop_advance(HOUR);
    EXPECT_TRUE(starts.empty());
}

TEST_F(AutoRebootTest, CallInProgressDelaysTheRestartUntilTheLineIsFree) {
    clock_at_start = day_2024(3, 59, 0);
    enable(nullptr);
    ata_auto_reboot_init();
    busy_line.hook_state = 1;
    // The check at 70 s sees 04:00:10 and finds the line busy; from then on r_timer repeats the
    // attempt.
    loop_advance(10 * MINUTE);  // the minute is long gone; the restart stays due
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(timer_is_running(auto_reboot_state().r_timer));
    // An odd amount, so that the line becomes free between two retries and not on one of them.
    loop_advance(4321);
    const uint64_t free_at = loop_now_ms();
    busy_line.hook_state = 0;
    loop_advance(10 * SECOND);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_GT(starts[0].time_ms, free_at);
    EXPECT_LE(starts[0].time_ms, free_at + 10 * SECOND);
}

TEST_F(AutoRebootTest, BusyIntervalRetriesEveryTenSeconds) {
    enable("90");
    ata_auto_reboot_init();
    busy_line.hook_state = 1;
    // The due check at 90 min found the line busy. The line is freed 3 s before the first retry,
    // and the test ends at 17 s, before a second one at 20 s.
    loop_advance(90 * MINUTE + 7 * SECOND);
    EXPECT_TRUE(starts.empty());
    busy_line.hook_state = 0;
    loop_advance(10 * SECOND);
    // The first retry came 10 s after the due check, at 90 min + 10 s.
    EXPECT_EQ(reboot_times(), std::vector<uint64_t>{90 * MINUTE + 10 * SECOND});
}

TEST_F(AutoRebootTest, RestartThatDidNotHappenIsTriedAgain) {
    enable("60");
    ata_auto_reboot_init();
    loop_advance(HOUR + 30 * SECOND);
    // The program ran but the device is still up: the retry tries again every 10 s.
    EXPECT_EQ(reboot_times(), (std::vector<uint64_t>{HOUR, HOUR + 10 * SECOND, HOUR + 20 * SECOND,
                                                     HOUR + 30 * SECOND}));
    // The interval timer has done its part; the repeats come from the retry alone.
    EXPECT_FALSE(timer_is_running(auto_reboot_state().timer));
}

TEST_F(AutoRebootTest, RebootProgramStartsUnderTheRootWithoutArguments) {
    const std::string out = root.path("/tmp/reboot-called");
    std::filesystem::create_directories(root.path("/tmp"));
    // The script writes the number of its arguments, which does not include the program name, so
    // "0" is expected.
    root.write_file("/sbin/reboot", "#!/bin/sh\necho \"$#\" > '" + out + "'\n");
    chmod(root.path("/sbin/reboot").c_str(), 0755);
    // Static, because the lambda has to convert to a plain function pointer and so cannot capture
    // a local variable.
    static pid_t child = -1;
    auto_reboot_set_starter([](const char *path, const char *const argv[]) {
        child = spawn_program(path, argv);
        return child;
    });
    LogCapture log;
    ata_reboot();
    EXPECT_EQ(log.count(4, "It is time to reboot!"), 1);
    ASSERT_GT(child, 0);
    int status = 0;
    // The script must have ended before its output is read, or the file could still be missing or
    // empty.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    std::string arguments;
    std::getline(in, arguments);
    EXPECT_EQ(arguments, "0");
}

TEST_F(AutoRebootTest, WatchdogValueIsPublished) {
    set_watchdog_state("1000");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "1000");
    set_watchdog_state("100");
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
    // Null changes nothing: the value published last stays.
    set_watchdog_state(nullptr);
    EXPECT_STREQ(getsyscfg("WD_TIMER"), "100");
}

}  // namespace
