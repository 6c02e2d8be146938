/*
 * Gives a benchmark a throwaway root directory filled with settings, and a way to run the event
 * loop against the monotonic clock. bench_root and remove_bench_root are a pair around
 * process-wide state, the root path and the settings store, so one root is in use at a time.
 */
#include "bench_board.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/paths.h"

namespace {

// Every subsystem on: what a gateway of a group with an SMS server runs.
constexpr std::pair<const char *, const char *> SETTINGS[] = {
    {"TELPORT", "8"},
    {"LED_BLINKING", "1"},
    {"AUTO_REBOOT", "1"},
    {"REBOOT_TIME", "03:00"},
    {"GROUP_MODE", "SVR"},
    {"SMS_SENDER", "1"},
    {"SMS_SERVER", "127.0.0.1"},
    {"SMS_PORT", "9"},
    {"SMS_CLI_ID", "bench"},
    {"SMS_CLI_PASSWD", "bench-password"},
};

}  // namespace

std::string bench_root() {
    char pattern[] = "/tmp/ata-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    // Closed before the root moves, so that the settings below are not written through a store
    // opened under the previous root.
    syscfg_close();
    set_root_dir(pattern);
    for (const auto &[key, value] : SETTINGS) {
        if (setsyscfg(key, value) != 0) {
            std::fprintf(stderr, "cannot store %s under %s\n", key, pattern);
            return {};
        }
    }
    return pattern;
}

void remove_bench_root(const std::string &root) {
    syscfg_close();
    set_root_dir("/");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

bool serve_real_time(const std::function<bool()> &done, int limit_ms) {
    const double deadline = monotonic_ms() + limit_ms;
    // The condition is tested before the clock: one that already holds succeeds even with a limit
    // of 0, and one that is never true makes this a plain wait.
    while (!done()) {
        if (monotonic_ms() >= deadline) return false;
        loop_run_once(5);
    }
    return true;
}

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}
