#include "gsm_scenario.h"

#include <poll.h>

#include <algorithm>
#include <iostream>

#include "core/coordinator.h"
#include "device/gpio.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm/serial_console.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

// The callbacks below are plain functions without a fixture argument, so they reach the running
// test through these two pointers; SetUp sets them and TearDown clears them.
GsmScenario *active = nullptr;
std::vector<std::string> *active_trace = nullptr;

std::string line_name(const LineChannel *channel) {
    return "line" + std::to_string(channel->line);
}

int record_event(StandInChannel *channel, const char *event, const char *) {
    std::string entry = line_name(channel) + " <- " + event;
    if (channel->note_module_state) entry += std::string(" [") + gsm_state_name() + "]";
    channel->trace->push_back(entry);
    return 0;
}

// As a channel does: hearing of the drop, it reports "hu" to the agent.
int record_drop(StandInChannel *channel, const char *event, const char *argument) {
    channel->voip_offhook = 0;
    return record_event(channel, event, argument);
}

constexpr EventBinding<StandInChannel> stand_in_state[] = {
    {"GSMIncoming", record_event}, {"GSMIdle", record_event},    {"GSMInCalling", record_event},
    {"GSMInUsed", record_event},   {"GSMDropCall", record_drop}, {nullptr, nullptr},
};

int to_agent(LineChannel *channel, const char *text, int len) {
    active_trace->push_back(line_name(channel) + " agent " + std::string(text, len));
    return len;
}

}  // namespace

// The peers write into the fixture of the running test.
struct ScenarioPeers {
    static int disable_in() { return active->refuse_incoming; }
    static void set_gain(const char *model) { active->gains.emplace_back(model); }
    static void reset_cli_cf() { ++active->cli_cf_resets; }
    static void sms_received(LineChannel *channel, const char *pdu_line) {
        active->sms_lines.push_back(line_name(channel) + " " + pdu_line);
    }
    static void report(int failed) { active->sms_reports.push_back(failed); }
};

void GsmScenario::SetUp() {
    active = this;
    active_trace = &trace;
    // This state belongs to the process and outlives a fixture, so it is reset here and again in
    // TearDown.
    gsm_reset_for_tests();
    gpio_reset_for_tests();
    coordinator_init();
    ASSERT_TRUE(modem.ok());
    ASSERT_TRUE(gpio.ok());
    modem.attach_to_loop();
    ASSERT_GE(gpio_init(), 0);
    gsm_set_peers({to_agent, ScenarioPeers::disable_in, ScenarioPeers::set_gain,
                   ScenarioPeers::reset_cli_cf, ScenarioPeers::sms_received,
                   ScenarioPeers::report});
}

void GsmScenario::TearDown() {
    if (HasFailure()) std::cout << "serial transcript:\n" << modem.transcript().text();
    gsm_reset_for_tests();
    gpio_reset_for_tests();
    coordinator_init();
    // Lines the test did not use are still zero: free accepts a null caller_id, and a null timer
    // marks a state machine that was not set up.
    for (StandInChannel &line : lines) {
        std::free(line.caller_id);
        if (line.sm.timer != nullptr) ata_state_machine_release(&line.sm);
    }
    active = nullptr;
    active_trace = nullptr;
}

StandInChannel &GsmScenario::channel(int line) {
    StandInChannel &stand_in = lines[line];
    // A null trace marks a line not yet used; it is set up and registered once. The array has two
    // places, so line must be 0 or 1.
    if (stand_in.trace == nullptr) {
        ata_state_machine_init(&stand_in.sm);
        stand_in.line = line;
        stand_in.trace = &trace;
        ata_load_state(&stand_in, "STAND-IN STATE", stand_in_state, -1, 0, nullptr);
        register_channel(line, &stand_in);
    }
    return stand_in;
}

void GsmScenario::start_module(int line) {
    started_at = loop_now_ms();
    ASSERT_NE(gsm_init(&channel(line)), nullptr);
    settle();
}

uint64_t GsmScenario::now() const {
    return loop_now_ms() - started_at;
}

// Done when each side has read as many bytes as the other wrote. The poll waits in real time, up
// to 50 ms a round, so a link that stays uneven fails after about 10 s of waiting at most (200 x
// 50 ms).
void GsmScenario::settle() {
    const GsmGlobals &g = gsm_globals();
    for (int round = 0; round < 200; ++round) {
        gpio.device().serve();
        if (!keep_commands) modem.clear_commands();
        if (modem.bytes_out() == g.bytes_read && g.bytes_written == modem.bytes_in()) return;
        pollfd ends[2] = {{g.tty_fd, POLLIN, 0}, {modem.master_fd(), POLLIN, 0}};
        poll(ends, 2, 50);
        loop_run_once(0);
    }
    ADD_FAILURE() << "the serial link did not settle";
}

void GsmScenario::advance(uint64_t ms) {
    // 25 ms pass as steps of 10, 10 and 5, with both ends served after each.
    while (ms > 0) {
        const uint64_t step = std::min(ms, STEP_MS);
        loop_advance(step);
        ms -= step;
        settle();
    }
}

void GsmScenario::check_nothing_new(uint64_t ms) {
    if (!modem.pending_commands().empty())
        ADD_FAILURE() << "before " << ms << " ms: unexpected " << modem.pending_commands().front();
    const std::vector<SimPinLevel> &levels = gpio.levels();
    if (levels.size() > gpio_seen)
        ADD_FAILURE() << "before " << ms << " ms: unexpected GPIO pin " << levels[gpio_seen].pin
                      << " level " << levels[gpio_seen].level;
}

void GsmScenario::at(uint64_t ms) {
    // Keeps ms - 1 - now() from wrapping below zero. From 0, at(5000) moves 4999 ms, checks, then
    // moves the last one; commands not yet taken count as unexpected.
    if (ms <= now()) {
        ADD_FAILURE() << "at(" << ms << ") lies in the past (now " << now() << " ms)";
        return;
    }
    advance(ms - 1 - now());
    check_nothing_new(ms);
    advance(1);
}

uint64_t GsmScenario::run_until_command(const std::string &command, uint64_t limit_ms) {
    const uint64_t until = now() + limit_ms;
    std::string taken;
    for (;;) {
        // Commands already waiting are looked at before time moves, and once more after the last
        // step; those behind the match stay for the next call.
        while (modem.next_command(taken))
            if (taken == command) return now();
        if (now() >= until) break;
        advance(STEP_MS);
    }
    ADD_FAILURE() << command << " was not sent within " << limit_ms << " ms";
    return now();
}

void GsmScenario::expect(const std::string &command) {
    settle();
    std::string taken;
    if (!modem.next_command(taken)) {
        ADD_FAILURE() << "at " << now() << " ms: expected " << command << ", nothing was sent";
        return;
    }
    EXPECT_EQ(taken, command) << "at " << now() << " ms";
}

void GsmScenario::expect_no_command() {
    settle();
    if (!modem.pending_commands().empty())
        ADD_FAILURE() << "at " << now() << " ms: unexpected " << modem.pending_commands().front();
}

void GsmScenario::reply(const std::vector<std::string> &text) {
    modem.reply(text);
    settle();
}

void GsmScenario::expect_gpio(int pin, int level) {
    settle();
    const std::vector<SimPinLevel> &levels = gpio.levels();
    if (levels.size() <= gpio_seen) {
        ADD_FAILURE() << "at " << now() << " ms: expected GPIO pin " << pin << " level " << level
                      << ", nothing was written";
        return;
    }
    // Counted as seen even when it does not match, so one wrong level does not shift the checks
    // after it.
    const SimPinLevel seen = levels[gpio_seen++];
    EXPECT_EQ(seen.pin, pin) << "at " << now() << " ms";
    EXPECT_EQ(seen.level, level) << "at " << now() << " ms, pin " << pin;
}

void GsmScenario::expect_no_gpio() {
    settle();
    if (gpio.levels().size() > gpio_seen)
        ADD_FAILURE() << "at " << now() << " ms: unexpected GPIO pin "
                      << gpio.levels()[gpio_seen].pin;
}

void GsmScenario::parse(const std::string &line) {
    tty_feed(&channel(0), line.data(), line.size());
}

std::vector<std::string> GsmScenario::take_trace() {
    std::vector<std::string> taken;
    // Swapping empties the vector but keeps the object, to which the channels and active_trace
    // hold pointers.
    taken.swap(trace);
    return taken;
}

// Reads the queue without removing anything, giving texts such as AT+B (300) awaiting +B; without
// a module the list is empty.
std::vector<std::string> GsmScenario::queued() const {
    std::vector<std::string> texts;
    GsmModule *module = gsm_current();
    if (module == nullptr) return texts;
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node)) {
        const auto *cmd = static_cast<AtCommand *>(datalist_itdata(node));
        std::string text = std::string(cmd->cmd) + " (" + std::to_string(cmd->interval) + ")";
        if (cmd->wait_msg != nullptr) text += " awaiting " + std::string(cmd->wait_msg);
        texts.push_back(text);
    }
    return texts;
}

std::string GsmScenario::store(const char *key) const {
    const char *value = getsyscfg(key);
    // An absent key and one stored empty look the same here.
    return value != nullptr ? value : "";
}

std::vector<std::string> GsmScenario::commands_written() {
    settle();
    std::vector<std::string> taken;
    std::string command;
    while (modem.next_command(command)) taken.push_back(command);
    return taken;
}

void GsmScenario::expect_trace(const std::vector<std::string> &expected) {
    settle();
    EXPECT_EQ(take_trace(), expected) << "at " << now() << " ms";
}

void GsmScenario::bring_up() {
    run_until_command("AT+COPS=?");
    settle();
    take_trace();
}

std::vector<uint64_t> GsmScenario::sent_times(const std::string &command, uint64_t until_ms) {
    std::vector<uint64_t> times;
    std::string taken;
    while (now() < until_ms) {
        // The last step is cut short so that time stops at until_ms. Commands left from before are
        // counted too, with the time after the first step.
        advance(std::min(STEP_MS, until_ms - now()));
        while (modem.next_command(taken))
            if (taken == command) times.push_back(now());
    }
    return times;
}

void GsmScenario::start_switched_off() {
    // Silence must come first: start_module settles the link, and the module could already answer
    // there.
    modem.set_silent(true);
    start_module();
}
