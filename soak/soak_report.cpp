/*
 * Writes what the soak saw to out_ and, when there is one, to copy_: violations as they come, then
 * the summary, which ends in PASS or FAIL. All lines pass through vprint. The summary takes its
 * counts from the public tally, so its users must have filled that in before they ask for it.
 */
#include "soak_report.h"

#include <cinttypes>

namespace {

constexpr uint64_t PRINTED_VIOLATIONS = 200;
constexpr uint64_t DAY_MS = 86400000;

}  // namespace

// For example, 97965120 ms is one day and 11565120 ms, which gives "1d 03:12:45.120".
std::string soak_time(uint64_t ms) {
    char text[48];
    const uint64_t day_ms = ms % DAY_MS;
    std::snprintf(text, sizeof text, "%" PRIu64 "d %02u:%02u:%02u.%03u", ms / DAY_MS,
                  static_cast<unsigned>(day_ms / 3600000),
                  static_cast<unsigned>(day_ms / 60000 % 60),
                  static_cast<unsigned>(day_ms / 1000 % 60), static_cast<unsigned>(day_ms % 1000));
    return text;
}

void SoakReport::vprint(const char *format, va_list args) {
    va_list again;
    // A va_list can be walked only once, so the second output needs a copy made before the first
    // one uses it.
    va_copy(again, args);
    std::vfprintf(out_, format, args);
    if (copy_ != nullptr) std::vfprintf(copy_, format, again);
    va_end(again);
}

void SoakReport::print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void SoakReport::detail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void SoakReport::violation(uint64_t at_ms, const std::string &what) {
    ++tally.violations;
    // The count has already gone up here: violations 1 to 200 are printed, the 201st prints the
    // notice instead, and later ones only count, though they still make the run a FAIL.
    if (tally.violations <= PRINTED_VIOLATIONS)
        print("VIOLATION at %s seed %" PRIu64 ": %s\n", soak_time(at_ms).c_str(), seed_,
              what.c_str());
    else if (tally.violations == PRINTED_VIOLATIONS + 1)
        print("(further violations are counted, not printed)\n");
    // Flushed so that the line is out even if the process dies soon after.
    std::fflush(out_);
}

void SoakReport::summary(double real_ms, uint64_t simulated_ms) {
    const double days = static_cast<double>(simulated_ms) / static_cast<double>(DAY_MS);
    // The speed is days over real minutes: 10 days in 120000 ms give 5.0, and a real time of 0
    // gives 0.0 instead of a division by zero.
    print("\nSoak summary: seed %" PRIu64
          ", %.2f simulated days in %.1f s of real time "
          "(%.1f simulated days per minute)\n",
          seed_, days, real_ms / 1000.0, real_ms > 0 ? days / (real_ms / 60000.0) : 0.0);
    // Pointers to the maps, so that the loop can tell the group's map by its address.
    const std::pair<const char *, const std::map<std::string, uint64_t> *> groups[] = {
        {"calls", &tally.calls},
        {"SMS", &tally.sms},
        {"faults", &tally.faults},
        {"group", &tally.group}};
    for (const auto &[title, counts] : groups) {
        uint64_t total = 0;
        for (const auto &[name, count] : *counts) total += count;
        if (counts == &tally.group)  // counts of different things: no total
            print("  %s:\n", title);
        else
            print("  %s: %" PRIu64 "\n", title, total);
        for (const auto &[name, count] : *counts)
            print("    %-40s %" PRIu64 "\n", name.c_str(), count);
    }
    print("  module restarts: %" PRIu64 "\n", tally.module_restarts);
    print("  daemon restarts: %" PRIu64 "\n", tally.daemon_restarts);
    print("  longest wait of a call for its end: %.1f s\n",
          static_cast<double>(tally.longest_end_ms) / 1000.0);
    print("  AT queue peak: %d\n", tally.queue_peak);
    print("  heap: %" PRIu64 " bytes at the first quiet moment, high-water %" PRIu64 "\n",
          tally.heap_baseline, tally.heap_peak);
    if (tally.unsettled > 0)
        print("  moments the loop was still busy when the soak moved on: %" PRIu64 "\n",
              tally.unsettled);
    print("  violations: %" PRIu64 "\n", tally.violations);
    print("%s\n", tally.violations == 0 ? "PASS" : "FAIL");
}
