#include "daemon_scenario.h"

#include <poll.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "channel/call_states.h"
#include "channel/gsm_to_voip_states.h"
#include "core/coordinator.h"
#include "daemon/startup.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "platform/event_loop.h"

namespace {

constexpr uint64_t BRING_UP_LIMIT_MS = 120000;
constexpr int SETTLE_ROUNDS = 200;
constexpr int SETTLE_WAIT_MS = 50;

bool is_periodic_poll(const std::string &command) {
    return command == "AT+CREG?" || command == "AT+CSQ" || command == "AT+CPAS";
}

}  // namespace

DaemonScenario::~DaemonScenario() {
    // The daemon's part goes first (the fixture's reset), while the board still answers.
    reset_process_state();
}

void DaemonScenario::board(int lines) {
    sim = std::make_unique<SimBoard>(lines);
    ASSERT_TRUE(sim->ok());
}

void DaemonScenario::start(int lines) {
    if (!sim) board(lines);
    ASSERT_EQ(ata_start(), 0);
    advance(1);
}

// The serial link is a pseudo-terminal: what one end writes reaches the other a moment later,
// in real time.  Each step of virtual time waits until every byte written has been read.
void DaemonScenario::settle() {
    const GsmGlobals &g = gsm_globals();
    for (int round = 0; round < SETTLE_ROUNDS; ++round) {
        if (g.tty_fd < 0) return;
        if (sim->modem.bytes_out() == g.bytes_read && g.bytes_written == sim->modem.bytes_in())
            return;
        pollfd ends[2] = {{g.tty_fd, POLLIN, 0}, {sim->modem.master_fd(), POLLIN, 0}};
        poll(ends, 2, SETTLE_WAIT_MS);
        loop_run_once(0);
    }
    ADD_FAILURE() << "the serial link did not settle";
}

void DaemonScenario::advance(uint64_t ms) {
    for (uint64_t step = 0; step < ms; ++step) {
        loop_advance(1);
        settle();
    }
    loop_advance(0);
    settle();
    std::string command;
    while (sim->modem.next_command(command)) {
        ++written_[command];
        if (!is_periodic_poll(command)) commands_.push_back(command);
    }
}

int DaemonScenario::times_written(const std::string &command) const {
    const auto found = written_.find(command);
    return found != written_.end() ? found->second : 0;
}

uint64_t DaemonScenario::now() const {
    return loop_now_ms();
}

void DaemonScenario::bring_up_module() {
    for (uint64_t waited = 0; waited < BRING_UP_LIMIT_MS; waited += 100) {
        advance(100);
        if (gsm_login_state() == 1 &&
            std::find(commands_.begin(), commands_.end(), "AT+COPS=?") != commands_.end())
            break;
    }
    ASSERT_EQ(gsm_login_state(), 1) << "the module never registered";
    advance(30000);  // the default settings have all gone out
    commands_.clear();
    for (int line = 0; line < sim->lines(); ++line) agent_got(line);
}

Texts DaemonScenario::agent_got(int line) {
    return sim->agent.take_texts(line);
}

Texts DaemonScenario::module_got() {
    advance(0);
    Texts taken;
    taken.swap(commands_);
    return taken;
}

FxoChannel *DaemonScenario::channel(int line) const {
    LineChannel *registered = get_channel_by_id(line);
    return registered != nullptr ? fxo_of(registered) : nullptr;
}

const char *DaemonScenario::state(int line) const {
    return channel(line)->sm.state_name;
}

void DaemonScenario::connect_gsm_call(int line, const std::string &number) {
    FxoChannel *call = channel(line);
    ASSERT_NE(call, nullptr);
    sim->modem.incoming_call(number);
    for (int waited = 0; waited < 5000 && std::string(state(line)) == FXO_IDLE_STATE_NAME;
         waited += 10)
        advance(10);
    // The caller was admitted and may dial; a dialled number stands for itself here.
    ASSERT_STREQ(state(line), FXO_DIAL_STATE_NAME);
    enter_calling_state(call, NO_TIMEOUT);
    advance(5000);
    ASSERT_STREQ(gsm_state_name(), "GSM IN CALL STATE");
    ASSERT_EQ(sim->modem.state.call, SimCall::ACTIVE);
    // "hd" when the channel went off hook, and again when the module reported the call up.
    EXPECT_EQ(agent_got(line), (Texts{"hd", "hd"}));
    module_got();
}

void DaemonScenario::expect_both_sides_idle(int line) {
    advance(3000);
    EXPECT_STREQ(state(line), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(channel(line)->hook_state, 0);
    EXPECT_EQ(channel(line)->voip_offhook, 0);
    EXPECT_STREQ(gsm_state_name(), "GSM IDLE STATE");
    EXPECT_EQ(sim->modem.state.call, SimCall::NONE);
}

std::vector<uint8_t> DaemonScenario::read_prompt(const char *name) const {
    std::ifstream in(root.path("/usr/au/") + name + ".au", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
