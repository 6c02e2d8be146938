// Runs a script on the event loop, step after step: actions at once (or paced, for keys),
// waits on a timer, expectations against the timeline.
//
// An expectation looks at what happened since the last action before it (so "gsm ring" then
// "wait 10s" then "expect voip hd" still sees the "hd" sent during the wait), and each event
// satisfies one expectation only: two "expect voip hd" need two "hd".  A failed expectation
// is counted and the script goes on.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "sim_bench.h"
#include "sim_calls.h"
#include "sim_daemon.h"
#include "sim_script.h"
#include "sim_timeline.h"

// Keys are pressed this far apart.
constexpr uint64_t SIM_KEY_GAP_MS = 300;
// The agent stays away this long on "voip restart".
constexpr uint64_t SIM_AGENT_RESTART_MS = 1000;

class SimRunner {
  public:
    SimRunner(SimBench &bench, SimDaemon &daemon, SimCalls &calls, Timeline &timeline,
              std::vector<ScriptStep> steps);
    ~SimRunner();
    SimRunner(const SimRunner &) = delete;
    SimRunner &operator=(const SimRunner &) = delete;

    // Begins with the first step; `done` is called once the last one has finished.
    void start(std::function<void()> done);
    // Runs steps handed over one batch at a time instead (sim-board's commands): such a run
    // never finishes by itself; a batch begins once the steps before it are done.
    void start_open();
    void add_steps(std::vector<ScriptStep> steps);
    // The daemon has ended: an end that no step asked for or waits for ends the run.
    void daemon_ended();
    // Ends the run now (a signal to the simulator); the steps left are not run.
    void cancel(const std::string &why);

    bool finished() const { return finished_; }
    int held() const { return held_; }
    int failed() const { return failed_; }
    size_t not_run() const { return steps_.size() - next_; }

  private:
    enum class Wait { NONE, TIME, EVENT, ABSENCE, STATE, KEYS, AGENT };

    static void on_timer(void *context);
    void run();
    void finish();
    // A step begins; one that is still running when they return has set wait_.
    void begin(const ScriptStep &step);
    void begin_action(const ScriptStep &step);
    bool begin_gsm(const ScriptStep &step);  // false: not a gsm step
    void begin_voip(const ScriptStep &step);
    void begin_expect(const ScriptStep &step);
    void press_next_key();
    void wait_for(Wait wait, uint64_t ms);
    void on_event(const TimelineEvent &event, size_t index);
    void on_deadline();
    bool find_event(size_t from, size_t &index) const;
    bool state_holds(const ScriptStep &step);
    void pass(const ScriptStep &step);
    void fail(const ScriptStep &step, const std::string &why);
    void step_done();

    SimBench &bench_;
    SimDaemon &daemon_;
    SimCalls &calls_;
    Timeline &timeline_;
    std::deque<ScriptStep> steps_;  // a deque: current_ stays valid while steps are added
    std::function<void()> done_;
    TimerHandle timer_;
    size_t next_ = 0;
    const ScriptStep *current_ = nullptr;
    Wait wait_ = Wait::NONE;
    uint64_t began_ms_ = 0;
    size_t window_ = 0;  // first event an expectation may take
    size_t key_ = 0;     // next key of a keys step
    std::set<size_t> taken_;
    bool exit_expected_ = false;  // a step waits, or waited, for the daemon's end
    bool finished_ = false;
    bool open_ = false;  // steps may still be added
    int held_ = 0;
    int failed_ = 0;
};
