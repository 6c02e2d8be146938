// sim-board: the simulated board served by hand, for running `ata --root DIR` against it.
//
//   sim-board [--no-colour] DIR [LINES]
//
// Lays the board out under DIR (1 to 8 lines, default 1; the store gets ata-sim's factory
// settings when it has none, and TELPORT = LINES) and serves it until SIGINT or SIGTERM, with
// ata-sim's live timeline.  Each line of standard input is one step of ata-sim's script
// language ("gsm ring 5551234", "voip answer 0", "expect gsm ATA within 10s"), run in order;
// only the steps about a daemon that the simulator runs itself ("stop", "expect exit") are
// not taken.  At the end it prints the summary of the calls.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/options.h"
#include "sim_bench.h"
#include "sim_calls.h"
#include "sim_daemon.h"
#include "sim_demo.h"
#include "sim_report.h"
#include "sim_root.h"
#include "sim_runner.h"
#include "sim_script.h"
#include "sim_timeline.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr size_t MAX_INPUT_LINE = 4096;

const char *const USAGE =
    "usage: sim-board [--no-colour] DIR [LINES]\n"
    "\n"
    "Lays a simulated board out under DIR for LINES telephone lines (1 to 8, default 1)\n"
    "and serves it until Ctrl-C, for `ata --root DIR` started by hand.  The store gets\n"
    "ata-sim's factory settings when DIR has none, and TELPORT=LINES.  The timeline shows\n"
    "what the daemon does and what the board answers, as ata-sim's does.\n"
    "\n"
    "Each line of standard input is one step of ata-sim's script language (man ata-sim):\n"
    "  gsm ring NUMBER | answer | hangup | busy | sms NUMBER TEXT | silent | speak\n"
    "  gsm register | unregister | signal N\n"
    "  voip register [LINE] | unregister [LINE] | call LINE [NUMBER] | answer LINE\n"
    "  voip hangup LINE | busy LINE | keys LINE DIGITS | send LINE TEXT | restart\n"
    "  dsp keys LINE DIGITS,  pipe TEXT,  store KEY VALUE,  say TEXT,  wait D\n"
    "  expect ...             as in a script (not stop or expect exit: the daemon is yours)\n"
    "\n"
    "  --no-colour       a plain timeline even on a terminal (also NO_COLOR=1)\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit\n";

struct Arguments {
    std::string dir;
    int lines = 1;
    bool colour = true;
};

// 0 to go on, else the exit status (after --help, --version or a usage error).
int parse_arguments(int argc, char **argv, Arguments &out) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("sim-board %s\n", platform_version());
            return -1;
        }
        if (std::strcmp(arg, "--no-colour") == 0 || std::strcmp(arg, "--no-color") == 0) {
            out.colour = false;
        } else if (arg[0] == '-') {
            std::fprintf(stderr, "sim-board: unknown option '%s'\n\n%s", arg, USAGE);
            return EXIT_USAGE;
        } else if (positional == 0) {
            out.dir = arg;
            ++positional;
        } else if (positional == 1) {
            const auto lines = parse_config_number(arg, 10, 1, SIM_BOARD_LINES, "LINES");
            if (!lines) {
                std::fprintf(stderr, "sim-board: LINES is 1 to %d\n", SIM_BOARD_LINES);
                return EXIT_USAGE;
            }
            out.lines = static_cast<int>(*lines);
            ++positional;
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return EXIT_USAGE;
        }
    }
    if (positional == 0) {
        std::fprintf(stderr, "%s", USAGE);
        return EXIT_USAGE;
    }
    return 0;
}

// The commands typed, run one after the other as steps of a script.
class Console {
  public:
    Console(SimRunner &runner, Timeline &timeline, int lines)
        : runner_(runner), timeline_(timeline), lines_(lines) {}

    static void on_input(void *context, int, int fd);

  private:
    void take(const std::string &line);

    SimRunner &runner_;
    Timeline &timeline_;
    int lines_;
    std::string input_;
};

void Console::on_input(void *context, int, int fd) {
    auto &console = *static_cast<Console *>(context);
    char buffer[512];
    const ssize_t length = read(fd, buffer, sizeof buffer);
    if (length <= 0) {
        // Standard input has ended: the board is served on until Ctrl-C.
        unregister_sock(fd);
        return;
    }
    console.input_.append(buffer, static_cast<size_t>(length));
    for (size_t end; (end = console.input_.find('\n')) != std::string::npos;) {
        console.take(console.input_.substr(0, end));
        console.input_.erase(0, end + 1);
    }
    if (console.input_.size() > MAX_INPUT_LINE) {
        console.timeline_.note(
            SimSide::SIM, "the line is longer than " + std::to_string(MAX_INPUT_LINE) + ": dropped",
            SimMark::FAIL);
        console.input_.clear();
    }
}

void Console::take(const std::string &line) {
    std::vector<ScriptStep> steps;
    ScriptError error;
    if (!parse_script(line, lines_, steps, error)) {
        timeline_.note(SimSide::SIM, error.message + " (sim-board --help lists the commands)",
                       SimMark::FAIL);
        return;
    }
    for (const ScriptStep &step : steps) {
        if (step.kind == StepKind::STOP || step.kind == StepKind::EXPECT_EXIT) {
            timeline_.note(SimSide::SIM,
                           "'" + describe_step(step) +
                               "': sim-board does not run the daemon; end it where it runs",
                           SimMark::FAIL);
            return;
        }
    }
    runner_.add_steps(std::move(steps));
}

}  // namespace

int main(int argc, char **argv) {
    Arguments arguments;
    const int parsed = parse_arguments(argc, argv, arguments);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    loop_use_monotonic_clock();
    syscfg_set_busy_timeout_ms(SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    log_set_threshold(2);
    SimRoot root;
    std::string error;
    if (!root.create(arguments.dir, error) ||
        !root.lay_out(arguments.lines, sim_demo_settings(), error)) {
        std::fprintf(stderr, "sim-board: %s\n", error.c_str());
        return 1;
    }
    const bool colour = arguments.colour && timeline_wants_colour(stdout);
    Timeline timeline(stdout, colour);
    SimBench bench(arguments.lines, timeline);
    if (!bench.ok(error)) {
        std::fprintf(stderr, "sim-board: %s\n", error.c_str());
        return 1;
    }
    SimCalls calls(timeline);
    SimDaemon no_daemon;
    SimRunner runner(bench, no_daemon, calls, timeline, {});
    timeline.set_start(loop_now_ms());
    bench.start();
    std::printf("sim-board: %d line(s) under %s; start: ata --root %s\n", arguments.lines,
                root.dir().c_str(), root.dir().c_str());
    std::fflush(stdout);
    Console console(runner, timeline, arguments.lines);
    register_sock(STDIN_FILENO, 1, &console, Console::on_input);
    runner.start_open();
    app_run();
    print_summary(stdout, calls.summary(timeline.now()), colour);
    return 0;
}
