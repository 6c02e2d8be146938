// What the soak saw: one line per violation (simulated time, seed, what was seen) as it
// happens, and the summary at the end.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

struct SoakTally {
    std::map<std::string, uint64_t> calls;   // by outcome ("gsm to voip answered", ...)
    std::map<std::string, uint64_t> sms;     // by kind
    std::map<std::string, uint64_t> faults;  // by kind
    std::map<std::string, uint64_t> group;   // members' reports, busy periods, expiries, ...
    uint64_t module_restarts = 0;
    uint64_t daemon_restarts = 0;
    uint64_t longest_end_ms = 0;  // the longest wait of a call for its end
    int queue_peak = 0;
    uint64_t heap_peak = 0;
    uint64_t heap_baseline = 0;
    uint64_t violations = 0;
    uint64_t unsettled = 0;
};

class SoakReport {
  public:
    // Lines go to `out` and, when given, to `copy`.
    SoakReport(uint64_t seed, FILE *out, FILE *copy) : seed_(seed), out_(out), copy_(copy) {}

    // "VIOLATION at 0d 03:12:45.120 seed 7: what"; at most a few hundred are printed.
    void violation(uint64_t at_ms, const std::string &what);
    // The summary; `real_ms` the real time the run took, `simulated_ms` what it covered.
    void summary(double real_ms, uint64_t simulated_ms);

    SoakTally tally;

    // A line of detail after a violation.
    void detail(const char *format, ...) __attribute__((format(printf, 2, 3)));

  private:
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void vprint(const char *format, va_list args) __attribute__((format(printf, 2, 0)));
    uint64_t seed_;
    FILE *out_;
    FILE *copy_;
};

// "2d 03:12:45.120"
std::string soak_time(uint64_t ms);
