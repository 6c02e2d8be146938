/*
 * Runs the soak: soak_run opens the report's copy, starts the board and hands both to SoakRun,
 * whose loop moves virtual time to the next moment, lets whatever is running check itself, then
 * starts what is due. At most one call, one SMS command or server message, and one fault run at a
 * time, and they meet through the shared SoakWorld. They also share one random generator, so a
 * draw added, removed or moved changes the rest of the run for the same seed.
 */
#include "soak_run.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "gsm/gsm.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "soak_call.h"
#include "soak_fault.h"
#include "soak_group.h"
#include "soak_server_send.h"
#include "soak_sms.h"
#include "soak_watch.h"

namespace {

constexpr uint64_t DAY_MS = 86400000;
constexpr uint64_t HOUR_MS = 3600000;
constexpr uint64_t BRING_UP_MS = 120000;
constexpr uint64_t LOOK_EVERY_MS = 250;
constexpr uint64_t QUIET_CHECK_MS = 600000;
constexpr size_t AGENT_TEXTS_KEPT = 256;
constexpr uint64_t CALL_GAP_MS = 5000;

// Events per hour by the hour of the simulated day: busy hours, quiet nights.
double calls_per_hour(uint64_t at_ms) {
    // Virtual time 0 counts as midnight: at 93600000 ms, 26 hours in, the hour is 2 and the rate
    // 0.5.
    const uint64_t hour = at_ms % DAY_MS / HOUR_MS;
    if (hour < 7) return 0.5;
    if (hour < 9 || hour >= 20) return 4;
    return 14;
}
double sms_per_hour(uint64_t at_ms) {
    return calls_per_hour(at_ms) / 4;
}
// Must not be below any rate calls_per_hour returns, because next_event divides by it to get a
// probability; sms_per_hour is bounded by a quarter of it.
constexpr double BUSIEST_CALLS_PER_HOUR = 14;
constexpr double FAULTS_PER_HOUR = 0.5;
constexpr double SERVER_SEND_SHARE = 0.2;  // of the SMS events, messages of the SMS server

double real_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

class SoakRun {
  public:
    SoakRun(SoakBoard &board, const SoakOptions &options, SoakReport &report)
        : rng_(options.seed),
          world_(board, rng_, report),
          watch_(world_),
          group_(world_, options.seed) {
        world_.verbose = options.verbose;
        world_.gsm_call_forwarded = [this] { return group_.forwards_call(); };
    }

    void run(uint64_t simulated_ms);

  private:
    // The next moment after `from` of events whose rate per hour changes with the hour of
    // the day (`rate`, at most `busiest`): drawn at the busiest rate, each kept with the
    // share of the rate at its moment.
    uint64_t next_event(uint64_t from, double (*rate)(uint64_t), double busiest);
    uint64_t next_moment() const;
    void look();
    void start_due();

    // The order of these members matters: world_ is built on rng_, and watch_ and group_ on
    // world_. The activities come later, so they are destroyed while the world they refer to still
    // exists.
    SoakRng rng_;
    SoakWorld world_;
    SoakWatch watch_;
    SoakGroup group_;
    std::unique_ptr<SoakCall> call_;
    std::unique_ptr<SoakSms> sms_;
    std::unique_ptr<SoakServerSend> server_send_;  // takes the place of an SMS command
    int next_send_id_ = 1;
    std::unique_ptr<SoakFault> fault_;
    uint64_t next_call_ = 0;
    uint64_t next_sms_ = 0;
    uint64_t next_fault_ = 0;
    uint64_t next_quiet_check_ = 0;
    size_t sms_seen_ = 0;
    uint64_t quiet_since_ = 0;
};

void SoakRun::run(uint64_t simulated_ms) {
    SimBoard &sim = world_.sim();
    sim.agent.set_message_hook([this](const AgentMessage &message) {
        if (message.line != 0) return;
        world_.agent_texts.push_back(message.text);
        // soak_check_relayed empties agent_msgs at each look. When full it takes no more, while
        // agent_texts drops its oldest.
        if (message.text.rfind("MSG", 0) == 0 && world_.agent_msgs.size() < AGENT_TEXTS_KEPT)
            world_.agent_msgs.push_back(message.text);
        if (world_.agent_texts.size() > AGENT_TEXTS_KEPT) world_.agent_texts.pop_front();
    });
    const std::string store = root_path("/etc/syscfg/syscfg.db");
    if (sqlite3_open_v2(store.c_str(), &world_.other_writer, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        world_.violation("the soak cannot open the store as another writer");
    // Its files open now, not at the first lock.
    sqlite3_exec(world_.other_writer, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr);
    for (int line = 0; line < sim.lines(); ++line) sim.agent.registered(line);
    world_.board.run_until(BRING_UP_MS);
    // The simulated time asked for counts from here, after the bring-up.
    const uint64_t start = world_.now();
    next_call_ = next_event(start, calls_per_hour, BUSIEST_CALLS_PER_HOUR);
    next_sms_ = next_event(start, sms_per_hour, BUSIEST_CALLS_PER_HOUR / 4);
    next_fault_ = start + rng_.gap_ms(FAULTS_PER_HOUR);
    next_quiet_check_ = start + QUIET_CHECK_MS;
    const uint64_t end = start + simulated_ms;
    while (world_.now() < end) {
        world_.board.run_until(std::min(next_moment(), end));
        look();
        start_due();
    }
    // Copied now because the summary reads only the tally.
    world_.report.tally.module_restarts = static_cast<uint64_t>(sim.modem.restarts());
    world_.report.tally.unsettled = world_.board.unsettled();
    world_.report.tally.daemon_restarts = static_cast<uint64_t>(world_.board.daemon_restarts());
    // The hook holds this object, and the board outlives it. An activity still running at the end
    // is dropped without its final checks.
    sim.agent.set_message_hook(nullptr);
    sqlite3_close(world_.other_writer);
    world_.other_writer = nullptr;
}

// At 03:00 the call rate is 0.5 against the busiest 14, so a candidate is kept once in 28 times;
// at noon it is 14 of 14 and always kept.
uint64_t SoakRun::next_event(uint64_t from, double (*rate)(uint64_t), double busiest) {
    uint64_t at = from;
    do {
        at += rng_.gap_ms(busiest);
    } while (!rng_.chance(rate(at) / busiest));
    return at;
}

// An activity's start time counts only while its place is free. A start that is overdue but held
// back lies in the past, so the result is raised to now + 1 and time still moves on.
uint64_t SoakRun::next_moment() const {
    uint64_t next = world_.now() + LOOK_EVERY_MS;
    if (!call_) next = std::min(next, next_call_);
    if (!sms_ && !server_send_) next = std::min(next, next_sms_);
    if (!fault_) next = std::min(next, next_fault_);
    next = std::min(next, group_.next_action());
    return std::max(next, world_.now() + 1);
}

void SoakRun::look() {
    watch_.step();
    group_.step();
    // Sent and relayed texts are matched before the steps below, which may end the SMS or server
    // message that asked for them; afterwards nobody would claim them and they would be
    // violations.
    soak_check_sent_sms(world_, sms_seen_, sms_.get(), server_send_.get());
    soak_check_relayed(world_, sms_.get());
    if (call_ && !call_->step()) call_.reset();
    if (sms_ && !sms_->step()) sms_.reset();
    if (server_send_ && !server_send_->step()) server_send_.reset();
    if (fault_ && !fault_->step()) fault_.reset();
    const uint64_t now = world_.now();
    // When something is still running the check stays due, and is made at the first look that
    // finds all quiet.
    if (now >= next_quiet_check_ && !call_ && !sms_ && !server_send_ && !fault_ &&
        world_.line_quiet() && gsm_queue_length() <= 3) {
        watch_.quiet_moment();
        next_quiet_check_ = now + QUIET_CHECK_MS;
    }
}

void SoakRun::start_due() {
    const uint64_t now = world_.now();
    // Moves along while the line is in use, so it ends as the last moment seen busy: if that is
    // 100000, a call can start from 105000.
    if (!world_.line_quiet()) quiet_since_ = now;
    // A caller rings a while after the last call ended, never within its last second: a
    // hang-up still queued for the module would meet the new call (a race the module's
    // queue has by design, not what the soak looks for).
    const bool line_free = !call_ && now - quiet_since_ >= CALL_GAP_MS;
    if (line_free && now >= next_call_ && !world_.sms_dialling) {
        const CallKind kind = rng_.chance(0.5) ? CallKind::GSM_TO_VOIP : CallKind::VOIP_TO_GSM;
        // A GSM caller whom the network forwards to a member never rings here.
        if (kind != CallKind::GSM_TO_VOIP || !world_.gsm_call_forwarded())
            call_ = std::make_unique<SoakCall>(world_, kind);
        // Drawn anew even when the forwarded caller was left out, and from now rather than from
        // the missed time, so delayed calls do not pile up.
        next_call_ = next_event(now, calls_per_hour, BUSIEST_CALLS_PER_HOUR);
    }
    if (!sms_ && !server_send_ && now >= next_sms_) {
        if (rng_.chance(SERVER_SEND_SHARE))
            server_send_ = std::make_unique<SoakServerSend>(world_, next_send_id_++);
        else
            sms_ = std::make_unique<SoakSms>(world_, line_free && !call_);
        next_sms_ = next_event(now, sms_per_hour, BUSIEST_CALLS_PER_HOUR / 4);
    }
    if (!fault_ && now >= next_fault_) {
        fault_ = std::make_unique<SoakFault>(world_);
        next_fault_ = now + rng_.gap_ms(FAULTS_PER_HOUR);
    }
}

}  // namespace

int soak_run(const SoakOptions &options, FILE *out) {
    FILE *copy = nullptr;
    if (!options.report.empty()) {
        // Opened before the run, so that a bad path fails at once and not after days of
        // simulation.
        copy = std::fopen(options.report.c_str(), "w");
        if (copy == nullptr) {
            std::perror(options.report.c_str());
            return 2;
        }
    }
    SoakReport report(options.seed, out, copy);
    // Stays 2 unless the board starts and the run reaches its end.
    int status = 2;
    {
        SoakBoard board;
        std::string error;
        if (!board.start(options.lines, error)) {
            std::fprintf(stderr, "soak: %s\n", error.c_str());
        } else {
            const double began = real_ms();
            // A fraction works too: 0.02 days are 1728000 ms, or 28.8 minutes.
            const auto simulated =
                static_cast<uint64_t>(options.days * static_cast<double>(DAY_MS));
            // The temporary is gone at the end of this statement, before the summary is printed
            // and before the board it uses is destroyed.
            SoakRun(board, options, report).run(simulated);
            report.summary(real_ms() - began, simulated);
            status = report.tally.violations == 0 ? 0 : 1;
        }
    }
    if (copy != nullptr) std::fclose(copy);
    return status;
}
