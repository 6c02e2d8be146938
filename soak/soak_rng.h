// The soak's random numbers: one generator from the run's seed, so that the same seed gives
// the same run.  Every draw is written out here (no standard distribution, whose results may
// differ between library versions).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

class SoakRng {
  public:
    explicit SoakRng(uint64_t seed) : engine_(seed) {}

    // A whole number from `low` to `high`, both included.
    uint64_t between(uint64_t low, uint64_t high) {
        if (high <= low) return low;
        return low + engine_() % (high - low + 1);
    }
    // True with probability `p`.
    bool chance(double p) { return unit() < p; }
    // From 0 (included) to 1 (excluded).
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // Spread evenly over the logarithms of `low` to `high` (call lengths from a second to an
    // hour: most short, some long).
    uint64_t log_between(uint64_t low, uint64_t high) {
        const double a = std::log(static_cast<double>(low));
        const double b = std::log(static_cast<double>(high));
        return static_cast<uint64_t>(std::exp(a + (b - a) * unit()));
    }
    // Waiting time of events that come `per_hour` times an hour on average, in ms.
    uint64_t gap_ms(double per_hour) {
        const double hours = -std::log(1.0 - unit()) / per_hour;
        return static_cast<uint64_t>(hours * 3600000.0) + 1;
    }
    // One of the `count` choices, by weight.
    template <size_t N>
    size_t pick(const double (&weights)[N]) {
        double total = 0;
        for (double w : weights) total += w;
        double at = unit() * total;
        for (size_t i = 0; i < N; ++i) {
            if (at < weights[i]) return i;
            at -= weights[i];
        }
        return N - 1;
    }

  private:
    std::mt19937_64 engine_;
};
