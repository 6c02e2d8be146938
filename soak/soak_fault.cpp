#include "soak_fault.h"

#include <algorithm>
#include <cstring>

#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"

namespace {

constexpr const char *KIND_NAMES[] = {
    "module silent",
    "serial device gone and back",
    "garbage on the serial line",
    "ERROR to every command",
    "agent restarted",
    "store locked by another writer",
    "module answering slowly",
    "DSP control device closed",
};

}  // namespace

SoakFault::SoakFault(SoakWorld &world) : w_(world) {
    static constexpr double KIND_WEIGHTS[] = {20, 15, 20, 15, 15, 15, 15, 8};
    kind_ = static_cast<Kind>(w_.rng.pick(KIND_WEIGHTS));
    uint64_t lasts = 0;
    switch (kind_) {
        case Kind::SILENT:
            lasts = w_.rng.between(10000, 120000);
            break;
        case Kind::UNPLUGGED:
            lasts = w_.rng.between(2000, 30000);
            break;
        case Kind::ERRORS:
            lasts = 60000;
            break;
        case Kind::AGENT_RESTART:
            lasts = 1000;
            break;
        case Kind::STORE_LOCKED:
            lasts = 30000;
            break;
        case Kind::DSP_CLOSED:
            lasts = 5000;
            break;
        case Kind::SLOW:
            lasts = w_.rng.between(60000, 600000);
            delay_ms_ = w_.rng.between(1000, 8000);
            break;
        default:
            lasts = 0;
            break;
    }
    ends_at_ = w_.now() + lasts;
    w_.report.tally.faults[KIND_NAMES[static_cast<int>(kind_)]] += 1;
    w_.fault_active = true;
    w_.recovered = false;
    w_.note(std::string("fault begins: ") + KIND_NAMES[static_cast<int>(kind_)]);
    begin();
}

SoakFault::~SoakFault() {
    if (!over_) end();
}

void SoakFault::begin() {
    SimBoard &sim = w_.sim();
    switch (kind_) {
        case Kind::SILENT:
            sim.modem.set_silent(true);
            break;
        case Kind::UNPLUGGED:
            sim.modem.unplug();
            break;
        case Kind::GARBAGE:
            send_garbage();
            break;
        case Kind::ERRORS:
            sim.modem.set_answer("*", {"ERROR"});
            break;
        case Kind::AGENT_RESTART:
            for (int line = 0; line < sim.lines(); ++line) sim.agent.unbind(line);
            w_.agent_down = true;
            break;
        case Kind::STORE_LOCKED:
            if (w_.other_writer == nullptr || sqlite3_exec(w_.other_writer, "BEGIN IMMEDIATE",
                                                           nullptr, nullptr, nullptr) != SQLITE_OK)
                w_.violation("the soak could not lock the store");
            break;
        case Kind::SLOW:
            sim.modem.set_answer_delay(delay_ms_);
            break;
        case Kind::DSP_CLOSED:
            restarts_before_ = w_.board.daemon_restarts();
            sim.dsp.close(0);
            break;
        case Kind::COUNT:
            break;
    }
}

void SoakFault::end() {
    SimBoard &sim = w_.sim();
    switch (kind_) {
        case Kind::SILENT:
            sim.modem.set_silent(false);
            break;
        case Kind::UNPLUGGED:
            if (!sim.modem.plug()) w_.violation("the soak could not plug the module in again");
            break;
        case Kind::ERRORS:
            sim.modem.clear_answers();
            break;
        case Kind::AGENT_RESTART:
            for (int line = 0; line < sim.lines(); ++line) {
                sim.agent.rebind(line);
                sim.agent.registered(line);
            }
            w_.agent_down = false;
            break;
        case Kind::STORE_LOCKED:
            if (w_.other_writer != nullptr)
                sqlite3_exec(w_.other_writer, "ROLLBACK", nullptr, nullptr, nullptr);
            break;
        case Kind::SLOW:
            sim.modem.set_answer_delay(0);
            break;
        case Kind::DSP_CLOSED:
            // A burst of failed reads ends the process; the soak has started it again.
            if (w_.board.daemon_restarts() == restarts_before_)
                w_.violation("the DSP control device closed, but the daemon did not end");
            if (w_.board.restart_failed()) w_.violation("the daemon's restart failed");
            break;
        default:
            break;
    }
    over_ = true;
    w_.note(std::string("fault ends: ") + KIND_NAMES[static_cast<int>(kind_)]);
    ended_at_ = w_.now();
    w_.fault_active = false;
    w_.fault_over_at = ended_at_;
}

// Bytes a module gives when its line is disturbed: noise with line ends in it, a line of
// 300 to 1000 characters, and text without a line feed.
void SoakFault::send_garbage() {
    std::string bytes;
    const uint64_t noise = w_.rng.between(20, 400);
    for (uint64_t i = 0; i < noise; ++i) {
        const uint64_t pick = w_.rng.between(0, 20);
        bytes += pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>(w_.rng.between(1, 255));
    }
    bytes += "\r\n" + std::string(w_.rng.between(300, 1000), 'G') + "\r\n";
    bytes += std::string(w_.rng.between(1, 200), 'x');
    bytes += "\r\n";
    w_.sim().modem.send_raw(bytes);
}

bool SoakFault::recovered() const {
    LineChannel *line0 = get_channel_by_id(0);
    const char *status = getsyscfg("GSM_STATUS");
    return gsm_login_state() == 1 && line0 != nullptr && fxo_of(line0)->login == 1 &&
           status != nullptr && std::strcmp(status, "LOGIN") == 0;
}

bool SoakFault::step() {
    if (!over_) {
        if (w_.now() < ends_at_) return true;
        end();
    }
    if (recovered()) {
        w_.recovered = true;
        // After registering, the module's settings go out one by one with their pauses, and
        // the commands of a call wait behind them (the queue is first come, first served):
        // a call in that time may find the module's answer too late.
        w_.disturbed_until = w_.now() + SOAK_SETTINGS_MS;
        return false;
    }
    if (w_.now() - ended_at_ > SOAK_RECOVERY_BOUND_MS) {
        w_.violation(std::string("not registered again ") +
                     std::to_string(SOAK_RECOVERY_BOUND_MS / 1000) + " s after the fault \"" +
                     KIND_NAMES[static_cast<int>(kind_)] + "\" ended; " + w_.describe());
        w_.recovered = true;
        return false;
    }
    return true;
}

uint64_t SoakFault::next_action() const {
    return over_ ? w_.now() + 1000 : std::max(ends_at_, w_.now() + 1);
}
