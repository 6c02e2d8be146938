/*
 * Carries one simulation from an empty root to an exit status, with a daemon process on one side
 * and the simulated bench, calls and script runner on the other. The event loop runs once for the
 * script and, if the daemon is still alive afterwards, a second time while it shuts down. The
 * daemon's exit callback serves both phases, and a flag tells it whether to stop the loop. The
 * report comes last, since it needs the runner's counts, the daemon's final status, its log and
 * the recorded audio.
 */
#include "sim_session.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/event_loop.h"
#include "platform/paths.h"
#include "sim_bench.h"
#include "sim_calls.h"
#include "sim_daemon.h"
#include "sim_demo.h"
#include "sim_report.h"
#include "sim_root.h"
#include "sim_runner.h"
#include "sim_timeline.h"

namespace {

// How long the daemon gets to end after SIGTERM before it is killed.
constexpr uint64_t END_GRACE_MS = 5000;
constexpr size_t LOG_TAIL_LINES = 20;

class Session {
  public:
    Session(const SimOptions &options, const std::string &program)
        : options_(options),
          program_(program),
          colour_(options.colour && timeline_wants_colour(stdout)),
          timeline_(stdout, colour_) {}

    int run(std::vector<ScriptStep> steps);

  private:
    bool set_up();
    bool start_daemon();
    void end_daemon();
    static void on_grace_over(void *context);
    int report();
    std::string audio_dir() const;

    // Held by reference, so the options must outlive the session; run_session keeps both within
    // one call.
    const SimOptions &options_;
    std::string program_;
    // Must stay declared before timeline_, whose constructor reads it: members are initialised in
    // the order of declaration.
    bool colour_;
    SimRoot root_;
    Timeline timeline_;
    std::unique_ptr<SimBench> bench_;
    std::unique_ptr<SimCalls> calls_;
    SimDaemon daemon_;
    // Declared after the objects it is built from, so it is destroyed before them.
    std::unique_ptr<SimRunner> runner_;
    bool ending_ = false;
};

int Session::run(std::vector<ScriptStep> steps) {
    if (!set_up()) return SIM_EXIT_SETUP;
    calls_ = std::make_unique<SimCalls>(timeline_);
    // Made before start_daemon, because the daemon's exit callback uses runner_.
    runner_ = std::make_unique<SimRunner>(*bench_, daemon_, *calls_, timeline_, std::move(steps));
    timeline_.set_start(loop_now_ms());
    bench_->start();
    if (!start_daemon()) return SIM_EXIT_SETUP;
    runner_->start([] { loop_stop(); });
    app_run();
    // The loop can also be stopped before the script is through; the runner is then cancelled so
    // that the report can still be written.
    if (!runner_->finished()) runner_->cancel("interrupted");
    end_daemon();
    return report();
}

bool Session::set_up() {
    std::string error;
    // lay_out runs only when create succeeded, and either failure leaves its message in the same
    // string.
    if (!root_.create(options_.root, error) ||
        !root_.lay_out(options_.lines, sim_demo_settings(), error)) {
        std::fprintf(stderr, "ata-sim: %s\n", error.c_str());
        return false;
    }
    // Reached only after a complete layout, so a root whose set-up failed is not marked to be
    // kept.
    if (options_.keep) root_.keep();
    bench_ = std::make_unique<SimBench>(options_.lines, timeline_);
    if (bench_->ok(error)) return true;
    std::fprintf(stderr, "ata-sim: %s\n", error.c_str());
    return false;
}

bool Session::start_daemon() {
    std::vector<std::string> arguments{"--root", root_.dir()};
    arguments.insert(arguments.end(), options_.ata_arguments.begin(), options_.ata_arguments.end());
    daemon_.on_exit([this](int status, bool signalled) {
        timeline_.add(SimSide::ATA, SimFlow::FROM_DAEMON, -1,
                      signalled ? "ended by signal " + std::to_string(status)
                                : "exited with status " + std::to_string(status));
        runner_->daemon_ended();
        // While the script runs, the daemon's end does not stop the loop, so later steps such as
        // "expect exit" still get their turn. Once end_daemon waits, it ends that wait early.
        if (ending_) loop_stop();
    });
    std::string error;
    if (!daemon_.start(program_, arguments, root_path(SIM_DAEMON_LOG), error)) {
        std::fprintf(stderr, "ata-sim: %s\n", error.c_str());
        return false;
    }
    std::string command = program_;
    for (const std::string &argument : arguments) command += " " + argument;
    timeline_.note(SimSide::ATA, "started, pid " + std::to_string(daemon_.pid()) + ": " + command);
    return true;
}

void Session::end_daemon() {
    if (!daemon_.running()) return;
    // Set before the signal goes out, so that the exit callback stops the loop below instead of
    // leaving it to the grace timer.
    ending_ = true;
    timeline_.note(SimSide::ATA, "asked to end (SIGTERM)");
    daemon_.terminate();
    const TimerHandle grace = create_timer(END_GRACE_MS, this, on_grace_over);
    start_timer(grace, 1);
    app_run();
    destroy_timer(grace);
    // The loop stops on the daemon's exit or on the timer; a daemon still running here has used up
    // its 5000 ms.
    if (!daemon_.running()) return;
    daemon_.kill_now();
    timeline_.note(SimSide::ATA, "did not end within " + seconds_text(END_GRACE_MS) + ": killed",
                   SimMark::FAIL);
}

void Session::on_grace_over(void *) {
    loop_stop();
}

std::string Session::audio_dir() const {
    if (!options_.audio_dir.empty()) return options_.audio_dir;
    // A root that stays after the run can hold the recordings. A temporary one is removed, so they
    // go to a directory relative to the working directory instead.
    if (!root_.temporary() || options_.keep) return root_.dir() + "/var/audio";
    return "ata-sim-audio";
}

int Session::report() {
    std::vector<std::string> lines = calls_->summary(timeline_.now());
    for (std::string &line : write_line_audio(bench_->audio(), options_.lines, audio_dir()))
        lines.push_back("audio " + line);
    const std::string log = root_path(SIM_DAEMON_LOG);
    const std::vector<std::string> findings = sanitizer_findings(log);
    for (const std::string &finding : findings) lines.push_back("sanitizer: " + finding);
    // A status other than 0 counts as unclean even when the script expected it, and the run then
    // returns SIM_EXIT_FAILED.
    const bool clean_end = daemon_.ended() && !daemon_.signalled() && daemon_.status() == 0;
    lines.push_back(
        "ata: " + std::string(clean_end ? "ended cleanly" : "did not end cleanly") +
        "; its log: " + (root_.temporary() && !options_.keep ? "(removed with the root)" : log));
    const int failed = runner_->failed();
    lines.push_back("expectations: " + std::to_string(runner_->held()) + " held, " +
                    std::to_string(failed) + " failed");
    // The same three conditions decide the exit status below, so the log's tail is shown exactly
    // for the runs that fail.
    if (failed > 0 || !clean_end || !findings.empty()) {
        lines.push_back("the daemon's last log lines:");
        for (const std::string &line : last_lines(log, LOG_TAIL_LINES))
            lines.push_back("  " + line);
    }
    print_summary(stdout, lines, colour_);
    return failed == 0 && clean_end && findings.empty() ? SIM_EXIT_HELD : SIM_EXIT_FAILED;
}

}  // namespace

int run_session(const SimOptions &options, const std::string &program,
                std::vector<ScriptStep> steps) {
    Session session(options, program);
    return session.run(std::move(steps));
}
