/*
 * Plays a list of script steps against the simulated bench and daemon, and judges the expectations
 * among them by the timeline. One timer drives it: on_timer goes to run, which begins steps one
 * after another until one sets wait_, and the timer's next firing is then that step's deadline. A
 * waiting step can end earlier through on_event or daemon_ended, and step_done arms the timer for
 * the next run. The steps share window_ and taken_, which decide what events an expectation may
 * still use. Nothing runs until start or start_open is called.
 */
#include "sim_runner.h"

#include <cstdio>

#include "sim_expect.h"
#include "sim_sms_pdu.h"

namespace {

constexpr const char *LOGGED_IN = "LOGIN";

std::string line_key(int line) {
    char key[32];
    std::snprintf(key, sizeof key, "STATUS_LINE%d", line);
    return key;
}

// Tells which steps open a new window for the expectations after them. Whatever is not listed
// counts as an action, so a new kind of expectation has to be added here, or it would move the
// window past the very events it looks for.
bool is_action(StepKind kind) {
    switch (kind) {
        case StepKind::SAY:
        case StepKind::WAIT:
        case StepKind::EXPECT:
        case StepKind::EXPECT_NO:
        case StepKind::EXPECT_REGISTERED:
        case StepKind::EXPECT_STORE:
        case StepKind::EXPECT_EXIT:
            return false;
        default:
            return true;
    }
}

}  // namespace

SimRunner::SimRunner(SimBench &bench, SimDaemon &daemon, SimCalls &calls, Timeline &timeline,
                     std::vector<ScriptStep> steps)
    : bench_(bench),
      daemon_(daemon),
      calls_(calls),
      timeline_(timeline),
      steps_(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end())) {
    // The listener holds this, and the destructor destroys only the timer, so no event may be
    // noted on the timeline once the runner is gone.
    timeline_.add_listener(
        [this](const TimelineEvent &event, size_t index) { on_event(event, index); });
    timer_ = create_timer(0, this, on_timer);
}

SimRunner::~SimRunner() {
    destroy_timer(timer_);
}

void SimRunner::start(std::function<void()> done) {
    done_ = std::move(done);
    wait_for(Wait::NONE, 0);
}

void SimRunner::start_open() {
    open_ = true;
    wait_for(Wait::NONE, 0);
}

void SimRunner::add_steps(std::vector<ScriptStep> steps) {
    for (ScriptStep &step : steps) steps_.push_back(std::move(step));
    // Only an idle runner needs a push. While a step waits, arming the timer here would overwrite
    // its deadline, and run reaches the new steps anyway once that step is done.
    if (!finished_ && current_ == nullptr && wait_ == Wait::NONE) wait_for(Wait::NONE, 0);
}

void SimRunner::daemon_ended() {
    if (finished_) return;
    if (current_ != nullptr && current_->kind == StepKind::EXPECT_EXIT && wait_ == Wait::STATE) {
        if (!state_holds(*current_)) fail(*current_, "ended otherwise");
        step_done();
        return;
    }
    // Once the daemon was asked to end, or an expect exit has begun, its end is no surprise: the
    // run goes on with the steps left.
    if (daemon_.asked_to_end() || exit_expected_) return;
    ++failed_;
    timeline_.note(SimSide::SIM, "ata ended while the script still ran", SimMark::FAIL);
    cancel("the daemon is gone");
}

void SimRunner::cancel(const std::string &why) {
    if (finished_) return;
    ++failed_;
    // next_ is already past the step in progress, so that one is not counted: cancelled during the
    // 4th of 10 steps, the note says 6.
    timeline_.note(SimSide::SIM,
                   "run ended: " + why + " (" + std::to_string(not_run()) + " steps not run)",
                   SimMark::FAIL);
    finish();
}

void SimRunner::on_timer(void *context) {
    auto *runner = static_cast<SimRunner *>(context);
    // Stopped before the handlers run, because they may arm the timer again; stopping it
    // afterwards would lose the wait they had just set.
    stop_timer(runner->timer_);
    if (runner->wait_ == Wait::NONE)
        runner->run();
    else
        runner->on_deadline();
}

void SimRunner::run() {
    while (!finished_ && wait_ == Wait::NONE) {
        if (next_ >= steps_.size()) {
            current_ = nullptr;
            if (!open_) finish();
            return;
        }
        current_ = &steps_[next_++];
        began_ms_ = timeline_.now();
        // Taken before the step begins, so that events the action itself sets off fall into the
        // window: with 12 events noted so far, it starts at index 12.
        if (is_action(current_->kind)) window_ = timeline_.events().size();
        begin(*current_);
    }
}

void SimRunner::finish() {
    if (finished_) return;
    // Set before done_ is called, so the callback sees the final state and a second finish does
    // nothing.
    finished_ = true;
    wait_ = Wait::NONE;
    current_ = nullptr;
    stop_timer(timer_);
    if (done_) done_();
}

void SimRunner::begin(const ScriptStep &step) {
    switch (step.kind) {
        case StepKind::SAY:
            timeline_.note(SimSide::SIM, step.text, SimMark::HEADING);
            return;
        case StepKind::WAIT:
            wait_for(Wait::TIME, step.duration_ms);
            return;
        case StepKind::EXPECT:
        case StepKind::EXPECT_NO:
        case StepKind::EXPECT_REGISTERED:
        case StepKind::EXPECT_STORE:
        case StepKind::EXPECT_EXIT:
            begin_expect(step);
            return;
        default:
            begin_action(step);
            return;
    }
}

void SimRunner::begin_action(const ScriptStep &step) {
    switch (step.kind) {
        case StepKind::VOIP_KEYS:
        case StepKind::DSP_KEYS:
            key_ = 0;
            press_next_key();
            return;
        case StepKind::PIPE:
            bench_.pipe_line(step.text);
            return;
        case StepKind::STORE_SET:
            bench_.store().set(step.text, step.value);
            return;
        case StepKind::STOP:
            timeline_.note(SimSide::ATA, "asked to end (SIGTERM)");
            daemon_.terminate();
            return;
        default:
            break;
    }
    if (!begin_gsm(step)) begin_voip(step);
}

bool SimRunner::begin_gsm(const ScriptStep &step) {
    SimModem &modem = bench_.modem();
    switch (step.kind) {
        case StepKind::GSM_RING:
            calls_.gsm_rings(step.text);
            bench_.gsm_ring(step.text);
            break;
        case StepKind::GSM_ANSWER:
            if (modem.state.call != SimCall::OUTGOING) {
                bench_.gsm_note("no dialled call to answer");
                break;
            }
            modem.remote_answers();
            calls_.gsm_party_answers();
            bench_.gsm_note("the called party answers");
            break;
        case StepKind::GSM_HANGUP:
            modem.remote_hangs_up();
            break;
        case StepKind::GSM_BUSY:
            modem.remote_busy();
            break;
        case StepKind::GSM_NO_ANSWER:
            if (modem.state.call != SimCall::OUTGOING) {
                bench_.gsm_note("no dialled call to leave unanswered");
                break;
            }
            modem.state.call = SimCall::NONE;
            modem.reply({"NO ANSWER"});
            break;
        case StepKind::GSM_SMS:
            calls_.sms_arrives(step.text, step.value);
            modem.deliver_sms(sim_deliver_pdu(step.text, step.value));
            break;
        case StepKind::GSM_SILENT:
        case StepKind::GSM_SPEAK:
            modem.set_silent(step.kind == StepKind::GSM_SILENT);
            break;
        case StepKind::GSM_REGISTER:
        case StepKind::GSM_UNREGISTER:
            modem.state.creg = step.kind == StepKind::GSM_REGISTER ? 1 : 0;
            bench_.gsm_note(modem.state.creg == 1 ? "the network is found" : "the network is lost");
            break;
        case StepKind::GSM_SIGNAL:
            modem.state.rssi = step.number;
            bench_.gsm_note("the signal is now " + std::to_string(step.number));
            break;
        default:
            return false;
    }
    bench_.gsm_flush();
    return true;
}

void SimRunner::begin_voip(const ScriptStep &step) {
    const int first = step.line >= 0 ? step.line : 0;
    const int last = step.line >= 0 ? step.line : bench_.lines() - 1;
    switch (step.kind) {
        case StepKind::VOIP_REGISTER:
        case StepKind::VOIP_UNREGISTER:
            for (int line = first; line <= last; ++line)
                bench_.agent_send(line, step.kind == StepKind::VOIP_REGISTER ? "SVRD" : "RSIP");
            return;
        case StepKind::VOIP_CALL:
            calls_.voip_offers(step.line);
            if (!step.text.empty()) bench_.agent_send(step.line, "PDIAL " + step.text);
            bench_.agent_send(step.line, "rg");
            return;
        case StepKind::VOIP_ANSWER:
            bench_.agent_send(step.line, "CONNECTED");
            return;
        case StepKind::VOIP_HANGUP:
            bench_.agent_send(step.line, "idle");
            return;
        case StepKind::VOIP_BUSY:
            bench_.agent_send(step.line, "bz");
            return;
        case StepKind::VOIP_SEND:
            bench_.agent_send(step.line, step.text);
            return;
        case StepKind::VOIP_RESTART:
            bench_.agent_stop();
            wait_for(Wait::AGENT, SIM_AGENT_RESTART_MS);
            return;
        default:
            return;
    }
}

// Presses one key and arms the wait for the next; after the last key wait_ stays NONE, which tells
// run and on_deadline that the step is over. For 12# the keys go out at 0, 300 and 600 ms. The
// text must hold at least one key, which keys_ok in the parser ensures.
void SimRunner::press_next_key() {
    const ScriptStep &step = *current_;
    const char key = step.text[key_++];
    if (step.kind == StepKind::VOIP_KEYS)
        bench_.agent_send(step.line, std::string("DTMF ") + key);
    else
        bench_.dsp_key(step.line, key);
    if (key_ < step.text.size()) wait_for(Wait::KEYS, SIM_KEY_GAP_MS);
}

void SimRunner::begin_expect(const ScriptStep &step) {
    // Stays set after the step, so a daemon that ends later than the expectation allowed for does
    // not end the run.
    if (step.kind == StepKind::EXPECT_EXIT) exit_expected_ = true;
    size_t index = 0;
    if (step.kind == StepKind::EXPECT && find_event(window_, index)) {
        taken_.insert(index);
        pass(step);
        return;
    }
    // An event that an earlier expect took does not count here, as find_event skips it. The event
    // that fails this step is not marked as taken, so a later expect may still use it.
    if (step.kind == StepKind::EXPECT_NO && find_event(window_, index)) {
        fail(step, "seen at " + seconds_text(timeline_.events()[index].ms));
        return;
    }
    const bool state = step.kind != StepKind::EXPECT && step.kind != StepKind::EXPECT_NO;
    if (state && state_holds(step)) {
        pass(step);
        return;
    }
    const Wait wait = state                           ? Wait::STATE
                      : step.kind == StepKind::EXPECT ? Wait::EVENT
                                                      : Wait::ABSENCE;
    wait_for(wait, step.duration_ms);
}

void SimRunner::wait_for(Wait wait, uint64_t ms) {
    wait_ = wait;
    set_timer_interval(timer_, ms);
    start_timer(timer_, 1);
}

// Ends the waiting step as soon as an event settles it. The runner's own pass and fail notes go to
// the same timeline while wait_ is still set; the test for PLAIN keeps such a note from judging
// the same state a second time.
void SimRunner::on_event(const TimelineEvent &event, size_t index) {
    if (current_ == nullptr || finished_) return;
    const ScriptStep &step = *current_;
    if (wait_ == Wait::EVENT && index >= window_ && taken_.count(index) == 0 &&
        expect_event_matches(step, event)) {
        taken_.insert(index);
        pass(step);
        step_done();
    } else if (wait_ == Wait::ABSENCE && index >= window_ && expect_event_matches(step, event)) {
        fail(step, "seen: " + event.text);
        step_done();
    } else if (wait_ == Wait::STATE && event.mark == SimMark::PLAIN && state_holds(step)) {
        pass(step);
        step_done();
    }
}

void SimRunner::on_deadline() {
    const ScriptStep &step = *current_;
    switch (wait_) {
        case Wait::KEYS:
            // Reset first, because press_next_key sets KEYS again only when another key is left.
            wait_ = Wait::NONE;
            press_next_key();
            if (wait_ == Wait::NONE) step_done();
            return;
        case Wait::AGENT:
            bench_.agent_start();
            break;
        case Wait::EVENT:
            fail(step, "not seen");
            break;
        case Wait::ABSENCE:
            pass(step);
            break;
        case Wait::STATE:
            // A change that no plain event announced has not been judged yet, so the store is
            // refreshed and looked at once more before the step fails.
            bench_.store().refresh();
            if (state_holds(step))
                pass(step);
            else
                fail(step, "does not hold");
            break;
        case Wait::TIME:
        case Wait::NONE:
            break;
    }
    step_done();
}

// Takes the oldest match, so equal expects use up equal events in order. Reads current_, which
// must be set, and leaves index alone when nothing matches.
bool SimRunner::find_event(size_t from, size_t &index) const {
    const std::vector<TimelineEvent> &events = timeline_.events();
    for (size_t i = from; i < events.size(); ++i) {
        if (taken_.count(i) != 0 || !expect_event_matches(*current_, events[i])) continue;
        index = i;
        return true;
    }
    return false;
}

bool SimRunner::state_holds(const ScriptStep &step) {
    SimStoreWatch &store = bench_.store();
    if (step.kind == StepKind::EXPECT_EXIT)
        return daemon_.ended() && !daemon_.signalled() && daemon_.status() == step.number;
    if (step.kind == StepKind::EXPECT_STORE) {
        const std::string *value = store.value(step.text);
        // A key missing from the store matches only an empty expected value.
        return value != nullptr ? expect_text_matches(step.value, *value) : step.value.empty();
    }
    const std::string *gsm = store.value("GSM_STATUS");
    if (gsm == nullptr || *gsm != LOGGED_IN) return false;
    for (int line = 0; line < bench_.lines(); ++line) {
        const std::string *status = store.value(line_key(line));
        if (status == nullptr || *status != LOGGED_IN) return false;
    }
    return true;
}

// The time counts from the start of this step, not from the last action, so an event found already
// waiting in the window shows next to no time.
void SimRunner::pass(const ScriptStep &step) {
    ++held_;
    timeline_.note(SimSide::SIM,
                   describe_step(step) + " (" + seconds_text(timeline_.now() - began_ms_) + ")",
                   SimMark::PASS);
}

// Only counts and notes. A step that was waiting still needs step_done afterwards; from
// begin_expect a plain return is enough for run to go on.
void SimRunner::fail(const ScriptStep &step, const std::string &why) {
    ++failed_;
    timeline_.note(SimSide::SIM,
                   describe_step(step) + ": " + why + " (script line " +
                       std::to_string(step.source_line) + ")",
                   SimMark::FAIL);
}

// Clearing current_ makes on_event ignore whatever is noted before the next step begins. The timer
// may still carry the deadline of the step that ended, which interval 0 replaces.
void SimRunner::step_done() {
    wait_ = Wait::NONE;
    current_ = nullptr;
    // The next step runs from the loop, never from inside the listener that ended this one.
    set_timer_interval(timer_, 0);
    start_timer(timer_, 1);
}
