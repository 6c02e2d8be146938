// ata-sim: the board simulator.  Plays the GSM module, the VoIP agent and the DSP and GPIO
// devices for `ata`, runs it against them and plays a script of events (see sim_script.h).
#include <csignal>
#include <cstdio>

#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/options.h"
#include "sim_daemon.h"
#include "sim_demo.h"
#include "sim_options.h"
#include "sim_script.h"
#include "sim_session.h"

namespace {

bool load_steps(const SimOptions &options, std::vector<ScriptStep> &steps) {
    ScriptError error;
    const bool loaded = options.script.empty()
                            ? parse_script(sim_demo_script(), options.lines, steps, error)
                            : load_script(options.script, options.lines, steps, error);
    if (loaded) return true;
    const std::string where = options.script.empty() ? "the demonstration" : options.script;
    if (error.source_line > 0)
        std::fprintf(stderr, "ata-sim: %s:%d: %s\n", where.c_str(), error.source_line,
                     error.message.c_str());
    else
        std::fprintf(stderr, "ata-sim: %s\n", error.message.c_str());
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    SimOptions options;
    std::string error;
    if (parse_sim_options(argc, argv, options, error) < 0) {
        std::fprintf(stderr, "ata-sim: %s\n\n%s", error.c_str(), sim_usage().c_str());
        return SIM_EXIT_SETUP;
    }
    if (options.help) {
        std::fputs(sim_usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("ata-sim %s\n", platform_version());
        return 0;
    }
    if (options.print_demo) {
        std::fputs(sim_demo_script(), stdout);
        return 0;
    }
    std::vector<ScriptStep> steps;
    if (!load_steps(options, steps)) return SIM_EXIT_SETUP;
    const std::string program = find_daemon_program(options.ata);
    if (program.empty()) {
        std::fprintf(stderr, "ata-sim: no ata to run: give --ata PATH or ATA_SIM_ATA\n");
        return SIM_EXIT_SETUP;
    }
    // A vanished daemon must not end the simulator through a write to its socket.
    std::signal(SIGPIPE, SIG_IGN);
    syscfg_set_busy_timeout_ms(SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    // The simulator's own libraries report only failures; the timeline tells the rest.
    log_set_threshold(2);
    return run_session(options, program, std::move(steps));
}
