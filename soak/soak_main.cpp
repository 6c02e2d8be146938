// soak: the whole daemon in this process on virtual time against the simulated board, for a
// number of simulated days of mixed traffic and faults drawn from a seed, with the invariants
// checked all the time.  Exit status 0 only when none was violated.
//
//   soak --days N --seed S [--lines L] [--report FILE] [--verbose] [--log LEVEL]
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "soak_options.h"
#include "soak_run.h"

int main(int argc, char **argv) {
    SoakOptions options;
    std::string error;
    if (!parse_soak_options(argc, argv, options, error)) {
        std::fprintf(stderr, "soak: %s\n%s\n", error.c_str(), SOAK_USAGE);
        return 2;
    }
    // The daemon's own log would drown the soak's lines: none shows unless asked for (on
    // standard error, which the sanitizers' reports keep), and the trace line of every
    // message to the agent (on standard output) goes nowhere; the soak keeps standard output
    // for itself.
    log_set_threshold(options.daemon_log_threshold());
    const int kept = dup(STDOUT_FILENO);
    FILE *out = kept >= 0 ? fdopen(kept, "w") : nullptr;
    if (out == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("soak: standard output");
        return 2;
    }
    const int status = soak_run(options, out);
    std::fclose(out);
    return status;
}
