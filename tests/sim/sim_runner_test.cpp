// ata-sim's scripts run on virtual time against the simulated board, with the test speaking
// for the daemon: what each expectation may take, how long waits and keys take.
#include "sim/sim_runner.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/event_loop.h"
#include "support/temp_root.h"

namespace {

// Runs parsed script steps through a runner on virtual time and reads the results off the
// timeline: the verdicts, and the millisecond at which an event was noted. start() parses the
// text, make_runner() builds the bench and then a runner on top of it, advance() moves the loop,
// and daemon_sends() puts in the daemon's half by hand. Bench, calls and runner share one timeline
// with these helpers, so verdicts() and time_of() need no other source. A test has to start a run
// before it advances time, since bench and runner are null until then.
class SimRunnerTest : public ::testing::Test {
  protected:
    void start(const std::string &script) {
        ScriptError error;
        std::vector<ScriptStep> steps;
        // A failed ASSERT returns from this helper alone, and needs it to be void; the test body
        // goes on after it.
        ASSERT_TRUE(parse_script(script, 1, steps, error)) << error.message;
        make_runner(std::move(steps));
        runner->start([this] { done = true; });
    }
    void make_runner(std::vector<ScriptStep> steps) {
        bench = std::make_unique<SimBench>(1, timeline);
        std::string why;
        ASSERT_TRUE(bench->ok(why)) << why;
        bench->start();
        runner = std::make_unique<SimRunner>(*bench, daemon, calls, timeline, std::move(steps));
    }
    void advance(uint64_t ms) {
        // Single milliseconds bound how late a step that waits for the loop's next turn can come;
        // the 1 ms tolerances of the timing tests rest on this.
        for (uint64_t i = 0; i < ms; ++i) loop_advance(1);
    }
    void daemon_sends(const char *text) {
        // The text goes straight onto the timeline, where the expectations find it; `daemon` takes
        // no part.
        timeline.add(SimSide::VOIP, SimFlow::FROM_DAEMON, 0, text);
    }
    // The simulator's verdicts, in order: "ok expect voip hd within 1s (0 ms)", "FAIL ...".
    std::vector<std::string> verdicts() const {
        std::vector<std::string> out;
        for (const TimelineEvent &e : timeline.events()) {
            if (e.mark == SimMark::PASS) out.push_back("ok " + e.text);
            if (e.mark == SimMark::FAIL) out.push_back("FAIL " + e.text);
        }
        return out;
    }
    // Takes the first event whose whole text matches, so a text that occurs twice gives its
    // earlier time. An absent one fails the test and gives 0.
    uint64_t time_of(const std::string &text) const {
        for (const TimelineEvent &e : timeline.events())
            if (e.text == text) return e.ms;
        ADD_FAILURE() << "no event " << text;
        return 0;
    }

    TempRoot root;
    // Declared before its users: members are destroyed in reverse, so the runner goes first, then
    // the bench, and the timeline they refer to outlives both.
    Timeline timeline{nullptr, false};
    SimCalls calls{timeline};
    SimDaemon daemon;
    std::unique_ptr<SimBench> bench;
    std::unique_ptr<SimRunner> runner;
    bool done = false;
};

TEST_F(SimRunnerTest, AnExpectationTakesWhatCameSinceTheLastActionEachEventOnce) {
    // A wait is no action, so the window opens at the call. "hd" at 500 ms is already there when
    // the first expectation begins at about 1000 ms, hence "0 ms". It is then used up, and the
    // second waits its full second in vain.
    start("voip call 0\nwait 1s\nexpect voip hd within 1s\nexpect voip hd within 1s\n");
    advance(500);
    daemon_sends("hd");
    advance(2600);
    EXPECT_TRUE(done);
    EXPECT_EQ(verdicts(), (std::vector<std::string>{
                              "ok expect voip hd within 1s (0 ms)",
                              "FAIL expect voip hd within 1s: not seen (script line 4)"}));
    EXPECT_EQ(runner->held(), 1);
    EXPECT_EQ(runner->failed(), 1);
}

// sim-board's way: steps handed over batch by batch run in order, a batch that comes while
// an earlier one waits runs after it, and the run never finishes by itself.
TEST_F(SimRunnerTest, AnOpenRunTakesStepsAsTheyComeAndRunsThemInOrder) {
    make_runner({});
    runner->start_open();
    const auto add = [this](const char *line) {
        ScriptError error;
        std::vector<ScriptStep> steps;
        ASSERT_TRUE(parse_script(line, 1, steps, error)) << error.message;
        runner->add_steps(std::move(steps));
    };
    advance(100);
    EXPECT_FALSE(runner->finished());
    add("voip send 0 SVRD\nwait 1s");
    add("voip send RSIP");
    advance(500);
    EXPECT_EQ(time_of("SVRD"), 100u);
    daemon_sends("hd");
    // The clock stands at 600 ms here; the wait ends at 1100 ms, RSIP goes out then, and the
    // window opens with it.
    add("expect voip hd within 1s");  // waits behind the wait; "hd" came before its action
    advance(1000);
    EXPECT_EQ(time_of("RSIP"), 1100u);
    // At 1600 ms the expectation has used 500 ms of its second, so there is no verdict yet; at
    // 2600 ms it has failed.
    EXPECT_EQ(verdicts(), (std::vector<std::string>{}));
    advance(1000);
    // Each batch is parsed by itself, so its lines count from 1 again.
    EXPECT_EQ(
        verdicts(),
        (std::vector<std::string>{"FAIL expect voip hd within 1s: not seen (script line 1)"}));
    add("say later");
    advance(10);
    EXPECT_EQ(timeline.events().back().text, "later");
    EXPECT_FALSE(runner->finished());
}

TEST_F(SimRunnerTest, WhatCameBeforeTheLastActionDoesNotCount) {
    // The answer at about 1000 ms opens a new window and shuts out the "hd" of 200 ms. The "hu" of
    // 1200 ms lies inside the window but does not match.
    start("voip call 0\nwait 1s\nvoip answer 0\nexpect voip hd within 500ms\n");
    advance(200);
    daemon_sends("hd");
    advance(1000);
    daemon_sends("hu");
    advance(1000);
    EXPECT_TRUE(done);
    EXPECT_EQ(runner->failed(), 1);
}

TEST_F(SimRunnerTest, AbsenceFailsAtTheFirstSightAndHoldsOtherwise) {
    start("gsm ring 1\nexpect no voip hu for 1s\nexpect no voip hu for 1s\nsay end\n");
    advance(300);
    daemon_sends("hu");
    advance(100);
    // This is 400 ms, an upper bound for both failures: the first comes with the "hu" at 300 ms,
    // and the second finds the same event at once. Had either waited out its second, "end" would
    // come far later.
    const uint64_t failed_at = timeline.now();
    advance(1500);
    EXPECT_TRUE(done);
    EXPECT_EQ(verdicts(), (std::vector<std::string>{
                              "FAIL expect no voip hu for 1s: seen: hu (script line 2)",
                              "FAIL expect no voip hu for 1s: seen at 300 ms (script line 3)"}))
        << "the second looks at the same window: the hu after the ring";
    EXPECT_LE(time_of("end"), failed_at) << "a failure ends the wait";
}

TEST_F(SimRunnerTest, StoreExpectationsFollowTheStore) {
    start(
        "store KEY one\nexpect store KEY=o*e within 1s\nexpect store OTHER= within 10ms\n"
        "expect store KEY=two within 200ms\nstore GSM_STATUS LOGIN\n"
        "store STATUS_LINE0 LOGIN\nexpect registered within 1s\n");
    advance(2000);
    EXPECT_TRUE(done);
    const std::vector<std::string> seen = verdicts();
    ASSERT_EQ(seen.size(), 4u);
    // Just the beginning is compared, as the measured time at the end of the verdict is not fixed.
    EXPECT_EQ(seen[0].rfind("ok expect store KEY=o*e", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1], "ok expect store OTHER= within 10ms (0 ms)") << "absent counts as empty";
    EXPECT_EQ(seen[2], "FAIL expect store KEY=two within 200ms: does not hold (script line 4)");
    EXPECT_EQ(seen[3].rfind("ok expect registered", 0), 0u) << seen[3];
}

TEST_F(SimRunnerTest, WaitsAndKeysTakeTheirTime) {
    start("voip keys 0 123\nsay keys done\nwait 1500ms\nsay waited\n");
    advance(3000);
    EXPECT_TRUE(done);
    // The next step comes at the loop's next turn: at most a millisecond later.
    const uint64_t first = time_of("DTMF 1");
    EXPECT_EQ(time_of("DTMF 2") - first, SIM_KEY_GAP_MS);
    // The gaps lie between keys: three keys take two gaps, and the step ends with the last key
    // without a third.
    EXPECT_EQ(time_of("DTMF 3") - first, 2 * SIM_KEY_GAP_MS);
    EXPECT_LE(time_of("keys done") - time_of("DTMF 3"), 1u);
    EXPECT_GE(time_of("waited") - time_of("keys done"), 1500u);
    EXPECT_LE(time_of("waited") - time_of("keys done"), 1501u);
}

TEST_F(SimRunnerTest, RingingCallRingsAgainAtTheModulesCadenceUntilItEnds) {
    start("gsm ring 1\nwait 7s\ngsm hangup\nwait 5s\n");
    advance(13000);
    EXPECT_TRUE(done);
    std::vector<uint64_t> rings;
    for (const TimelineEvent &e : timeline.events())
        if (e.text == "RING") rings.push_back(e.ms);
    // The rings fall at about 0, 3 and 6 s. The hangup at 7 s stops the one due at about 9 s,
    // which the wait of 5 s would otherwise have shown.
    ASSERT_EQ(rings.size(), 3u);
    // Every 3 s; with no command to ride along, each repeat waits out its hold first.
    EXPECT_EQ(rings[1] - rings[0], SIM_RING_INTERVAL_MS + SIM_UNSOLICITED_HOLD_MS);
    EXPECT_EQ(rings[2] - rings[1], SIM_RING_INTERVAL_MS);
}

TEST_F(SimRunnerTest, ACancelledRunCountsAsFailedAndRunsNoMore) {
    start("wait 1s\nsay never\n");
    advance(100);
    runner->cancel("interrupted");
    advance(2000);
    EXPECT_TRUE(done);
    EXPECT_EQ(runner->failed(), 1);
    // The step not run is "say never"; the wait that was cut short is not counted here. The
    // completion callback is still called, as `done` shows.
    EXPECT_EQ(runner->not_run(), 1u);
    for (const TimelineEvent &e : timeline.events()) EXPECT_NE(e.text, "never");
}

}  // namespace
