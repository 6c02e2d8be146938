// bench_daemon_calls: the whole daemon in this process on virtual time against the simulated
// board (8 lines, every subsystem on), with every heap block counted by owner
// (heap_census.h).  Prints
//   - the start-up's cost (ata_start, from the first device to the loop),
//   - the wake-ups of 60 idle seconds: the moments at which a callback of the daemon runs,
//     and its timers by interval,
//   - the daemon's heap allocations per call from the ring to the hang-up, and the daemon's
//     live heap after 10 calls and after N calls (default 10000).
//
//   bench_daemon_calls [CALLS]
#include <poll.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bench_board.h"
#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "daemon/startup.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "heap_census.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "sim/sim_board.h"

namespace {

constexpr int SETTLE_ROUNDS = 200;
constexpr uint64_t BRING_UP_LIMIT_MS = 120000;
constexpr uint64_t IDLE_SECONDS = 60;

std::unique_ptr<SimBoard> board;
FILE *results = stdout;

// The serial link is a pseudo-terminal: what one end writes reaches the other a moment later,
// in real time; each step of virtual time waits until both ends have read everything.
void settle() {
    const GsmGlobals &g = gsm_globals();
    for (int round = 0; round < SETTLE_ROUNDS && g.tty_fd >= 0; ++round) {
        if (board->modem.bytes_out() == g.bytes_read && g.bytes_written == board->modem.bytes_in())
            return;
        pollfd ends[2] = {{g.tty_fd, POLLIN, 0}, {board->modem.master_fd(), POLLIN, 0}};
        poll(ends, 2, 50);
        loop_run_once(0);
    }
}

// Virtual time moves on in 1 ms steps (the daemon's code runs; the board's callbacks are the
// board's, found by their context).
void advance(uint64_t ms) {
    HeapOwnerScope daemon(HEAP_DAEMON);
    for (uint64_t step = 0; step < ms; ++step) {
        loop_advance(1);
        settle();
    }
}

template <class Done>
bool advance_until(Done done, uint64_t limit_ms) {
    for (uint64_t waited = 0; waited < limit_ms; waited += 10) {
        if (done()) return true;
        advance(10);
    }
    return done();
}

bool gsm_in(const char *state) {
    const char *name = gsm_state_name();
    return name != nullptr && std::string(name) == state;
}

// What the board recorded is thrown away, so that the process's own heap stays flat too.
void drain_board() {
    for (int line = 0; line < BENCH_LINES; ++line) {
        board->agent.take_texts(line);
        board->dsp.clear(line);
        board->audio.clear(line);
    }
    board->modem.clear_commands();
    board->modem.transcript().clear();
}

bool bring_up() {
    if (!advance_until([] { return gsm_login_state() == 1; }, BRING_UP_LIMIT_MS)) return false;
    for (int line = 0; line < BENCH_LINES; ++line) board->agent.registered(line);
    advance(30000);  // the module's default settings have all gone out
    drain_board();
    return true;
}

// One GSM call on line 0, from the ring to the hang-up: the "+CPAS" poll finds the module
// ringing, the channel goes off hook and has the module answer ("ATA") for the caller to dial
// a VoIP number (no number is configured), the far end hangs up ("NO CARRIER"), both sides
// return to idle.
bool one_call(int number) {
    FxoChannel *channel = fxo_of(get_channel_by_id(0));
    board->modem.incoming_call("5551234");
    const bool answered = advance_until(
        [channel] {
            return gsm_in("GSM IN CALL STATE") && channel->hook_state == 1 &&
                   board->modem.state.call == SimCall::ACTIVE;
        },
        10000);
    if (!answered) {
        std::fprintf(results, "call %d: not answered: module %s, channel %s, hook %d\n", number,
                     gsm_state_name(), channel->sm.state_name, channel->hook_state);
        return false;
    }
    advance(1000);
    board->modem.remote_hangs_up();
    const bool ended = advance_until(
        [channel] {
            return gsm_in("GSM IDLE STATE") && channel->hook_state == 0 &&
                   std::string(channel->sm.state_name) == FXO_IDLE_STATE_NAME;
        },
        5000);
    // The module's last commands of the call ("ATH") go out before the next ring.
    advance_until([] { return gsm_queue_length() == 0; }, 10000);
    advance(1500);
    if (!ended)
        std::fprintf(results, "call %d: no end: module %s, channel %s, hook %d\n", number,
                     gsm_state_name(), channel->sm.state_name, channel->hook_state);
    drain_board();
    return ended;
}

// ---- Wake-ups of the idle daemon ---------------------------------------------------------

struct IdleCensus {
    std::set<uint64_t> moments;           // ms at which a daemon callback ran
    std::map<uint64_t, uint64_t> timers;  // interval -> expiries
    uint64_t descriptor_callbacks = 0;
};
IdleCensus idle;

void idle_observer(void *context, const LoopDispatch &dispatch, bool begin) {
    heap_census_on_dispatch(context, dispatch, begin);
    if (!begin || heap_census_owner() != HEAP_DAEMON) return;
    idle.moments.insert(loop_now_ms());
    if (dispatch.timer)
        ++idle.timers[dispatch.interval_ms];
    else
        ++idle.descriptor_callbacks;
}

void report_idle() {
    loop_set_dispatch_observer(idle_observer, nullptr);
    advance(IDLE_SECONDS * 1000);
    loop_set_dispatch_observer(heap_census_on_dispatch, nullptr);
    std::fprintf(results,
                 "idle %" PRIu64 " s: the daemon runs at %zu moments (%" PRIu64
                 " descriptor callbacks)\n",
                 IDLE_SECONDS, idle.moments.size(), idle.descriptor_callbacks);
    for (const auto &[interval, count] : idle.timers)
        std::fprintf(results, "  timers of %6" PRIu64 " ms: %5" PRIu64 " expiries\n", interval,
                     count);
    drain_board();
}

// ---- Calls -------------------------------------------------------------------------------

// The daemon's heap at a quiet moment: no AT command waiting in the queue (the 5-second
// status poll queues three, each a record and its text).
HeapCounts quiet_heap() {
    advance_until([] { return gsm_queue_length() == 0; }, 10000);
    return heap_census(HEAP_DAEMON);
}

// False when a call did not go through: the figures would mean nothing.
bool report_calls(int calls) {
    for (int i = 0; i < 10; ++i)
        if (!one_call(i)) return false;
    const HeapCounts after_ten = quiet_heap();
    for (int i = 10; i < calls; ++i) {
        if (!one_call(i)) return false;
        if (i + 1 == 100 || i + 1 == 1000) {
            const HeapCounts now = quiet_heap();
            std::fprintf(results,
                         "daemon's live heap after %d calls: %" PRId64 " blocks, %" PRId64
                         " bytes\n",
                         i + 1, now.live_blocks, now.live_bytes);
        }
    }
    const HeapCounts after = quiet_heap();
    const double per_call = static_cast<double>(after.allocations - after_ten.allocations) /
                            static_cast<double>(calls - 10);
    std::fprintf(
        results, "calls: %d; the daemon's heap allocations per call %.1f (frees %.1f)\n", calls,
        per_call,
        static_cast<double>(after.frees - after_ten.frees) / static_cast<double>(calls - 10));
    std::fprintf(results,
                 "daemon's live heap after 10 calls: %" PRId64 " blocks, %" PRId64 " bytes\n",
                 after_ten.live_blocks, after_ten.live_bytes);
    std::fprintf(results,
                 "daemon's live heap after %d calls: %" PRId64 " blocks, %" PRId64 " bytes\n",
                 calls, after.live_blocks, after.live_bytes);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (calls < 11) {
        std::fprintf(stderr, "usage: bench_daemon_calls [CALLS]   (CALLS above 10)\n");
        return 2;
    }
    log_set_threshold(0);
    // The daemon writes a trace line per message to the agent on standard output: the figures
    // go to the original standard output, the traces nowhere.
    results = fdopen(dup(STDOUT_FILENO), "w");
    if (results == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    heap_census_start();
    const std::string root = bench_root();
    if (root.empty()) return 1;
    loop_use_virtual_clock();
    board = std::make_unique<SimBoard>(BENCH_LINES);
    if (!board->ok()) {
        std::fprintf(stderr, "the simulated board could not be laid out\n");
        return 1;
    }
    const double start = monotonic_ms();
    int started;
    {
        HeapOwnerScope daemon(HEAP_DAEMON);
        started = ata_start();
    }
    std::fprintf(results, "start-up (ata_start, 8 lines): %.2f ms\n", monotonic_ms() - start);
    if (started != 0 || !bring_up()) {
        std::fprintf(stderr, "the daemon did not come up\n");
        return 1;
    }
    const HeapCounts up = heap_census(HEAP_DAEMON);
    std::fprintf(results,
                 "daemon's live heap after start-up: %" PRId64 " blocks, %" PRId64 " bytes\n",
                 up.live_blocks, up.live_bytes);
    report_idle();
    const bool called = report_calls(calls);
    if (!called) std::fprintf(stderr, "bench_daemon_calls: a call did not go through\n");
    std::fflush(results);
    remove_bench_root(root);
    // The daemon's process-wide objects live to the end of the process, as on the board.
    std::_Exit(called ? 0 : 1);
}
