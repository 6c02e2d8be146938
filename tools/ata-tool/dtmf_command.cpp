// ata-tool dtmf detect [--gap MS] [--lanes auto|scalar|vector] [--root DIR] FILE
//
// Runs the daemon's DTMF detector over raw 8-bit A-law samples at 8000 per second ('-' reads
// standard input) on a virtual clock that advances 1 ms every 8 samples, and prints one line
// per call the detector makes, with the index of the sample at whose time it happens:
// "mute N" and "unmute N" for the mute requests, "key CODE N" for a finished key.  After the
// last sample the clock runs on until the pending key and unmute are out.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "media/dtmf_detector.h"
#include "media/dtmf_resonators.h"
#include "media/dtmf_timers.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "tool_root.h"

namespace {

constexpr const char *USAGE =
    "usage: ata-tool dtmf detect [--gap MS] [--lanes auto|scalar|vector] [--root DIR] FILE\n"
    "  FILE        raw 8-bit A-law samples at 8000 per second; '-' for standard input\n"
    "  --gap MS    ms of silence that end a key, 20 to 100 (lower values give 20, higher\n"
    "              100); default DTMF_MIN_T_GAP from the store, else 60\n"
    "  --lanes L   the resonators' form: auto (the fastest this processor has, the\n"
    "              default), scalar (one after the other, as on a board without vectors)\n"
    "              or vector (fails where the processor has none)\n"
    "  --root DIR  the configuration store under DIR (also ATA_ROOT=DIR)\n"
    "prints \"mute N\", \"unmute N\" and \"key CODE N\", N the index of the sample at that time\n";

constexpr size_t READ_CHUNK = 4096;
// After the last sample: the longest wait for the pending key or unmute is 100 ms.
constexpr int TAIL_LIMIT_MS = 1000;

struct DetectOptions {
    std::optional<int> gap_ms;
    std::optional<DtmfLanes> lanes;  // none: auto
    std::optional<std::string> root;
    const char *file = nullptr;
};

// What the detector's calls are printed with.
struct DetectRun {
    FILE *out;
    uint64_t sample = 0;  // index of the next sample to decode
};

// The mute is asked for by a sample, the index of the last one followed; the unmute and the
// keys come from the timers, at the first sample of the clock's ms.
void print_mute(void *context, int mute) {
    const DetectRun &run = *static_cast<DetectRun *>(context);
    const uint64_t sample =
        mute != 0 ? dtmf_state().samples_decoded - 1 : DTMF_SAMPLES_PER_MS * loop_now_ms();
    std::fprintf(run.out, "%s %" PRIu64 "\n", mute != 0 ? "mute" : "unmute", sample);
}

void print_key(void *context, int code) {
    const DetectRun &run = *static_cast<DetectRun *>(context);
    std::fprintf(run.out, "key %d %" PRIu64 "\n", code, DTMF_SAMPLES_PER_MS * loop_now_ms());
}

// A whole decimal number, or nothing.
std::optional<int64_t> parse_decimal(const char *text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno == ERANGE || *end != '\0') return std::nullopt;
    return static_cast<int64_t>(value);
}

bool is_help(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

int usage_error(FILE *err, const char *what, const char *arg) {
    std::fprintf(err, "ata-tool dtmf: %s '%s'\n%s", what, arg, USAGE);
    return 2;
}

// 0, 2 after a usage complaint, or -1 when help was asked for.
int parse_options(int argc, char **argv, DetectOptions &options, FILE *err) {
    if (argc < 2) {
        std::fputs(USAGE, err);
        return 2;
    }
    if (is_help(argv[1])) return -1;
    if (std::strcmp(argv[1], "detect") != 0) return usage_error(err, "unknown command", argv[1]);
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (is_help(arg)) return -1;
        const bool takes_value = std::strcmp(arg, "--gap") == 0 ||
                                 std::strcmp(arg, "--lanes") == 0 ||
                                 std::strcmp(arg, "--root") == 0;
        if (takes_value && (i + 1 >= argc || argv[i + 1][0] == '\0'))
            return usage_error(err, "a value is missing after", arg);
        if (std::strcmp(arg, "--gap") == 0) {
            const std::optional<int64_t> gap = parse_decimal(argv[++i]);
            if (!gap) return usage_error(err, "--gap needs a number of ms, not", argv[i]);
            options.gap_ms = dtmf_gap_limit(*gap);
        } else if (std::strcmp(arg, "--lanes") == 0) {
            const char *form = argv[++i];
            if (std::strcmp(form, "scalar") == 0)
                options.lanes = DtmfLanes::SCALAR;
            else if (std::strcmp(form, "vector") == 0)
                options.lanes = DtmfLanes::VECTOR;
            else if (std::strcmp(form, "auto") != 0)
                return usage_error(err, "--lanes is auto, scalar or vector, not", form);
        } else if (std::strcmp(arg, "--root") == 0) {
            options.root = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usage_error(err, "unknown option", arg);
        } else if (options.file != nullptr) {
            return usage_error(err, "one FILE only, not also", arg);
        } else {
            options.file = arg;
        }
    }
    if (options.file == nullptr) {
        std::fprintf(err, "ata-tool dtmf: no FILE\n%s", USAGE);
        return 2;
    }
    return 0;
}

// Feeds every sample of `input` to the detector, the clock moving 1 ms every 8 samples: the
// resonators over a whole chunk, then the chunk's sets; false on a read error.
bool decode_input(FILE *input, DetectRun &run) {
    unsigned char chunk[READ_CHUNK];
    uint8_t sets[READ_CHUNK];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, input)) > 0) {
        dtmf_frequencies_alaw(chunk, got, sets);
        dtmf_follow_recording(&run, sets, got, run.sample);
        run.sample += got;
    }
    return std::ferror(input) == 0;
}

// Lets the pending key and unmute come out after the last sample.
void run_tail() {
    const DtmfDetector &d = dtmf_state();
    for (int ms = 0; ms < TAIL_LIMIT_MS; ++ms) {
        if (!timer_is_running(d.emit_timer) && !timer_is_running(d.unmute_timer)) return;
        loop_advance(1);
    }
}

// The resonators' form asked for; false (said on `err`) when the processor lacks it.  The
// form in use before is put back by LanesScope.
struct LanesScope {
    DtmfLanes before = dtmf_lanes();
    ~LanesScope() { dtmf_use_lanes(before); }
};

int detect(const DetectOptions &options, FILE *out, FILE *err) {
    LanesScope lanes;
    if (options.lanes && !dtmf_use_lanes(*options.lanes)) {
        std::fprintf(err, "ata-tool dtmf: this processor has no vector form of the resonators\n");
        return 1;
    }
    const bool from_stdin = std::strcmp(options.file, "-") == 0;
    FILE *input = from_stdin ? stdin : std::fopen(options.file, "rb");
    if (input == nullptr) {
        std::fprintf(err, "ata-tool dtmf: cannot open %s: %s\n", options.file,
                     std::strerror(errno));
        return 1;
    }
    RootScope root(options.root);
    const int gap_ms = options.gap_ms ? *options.gap_ms : dtmf_min_t_gap();

    DetectRun run{out};
    loop_use_virtual_clock();
    dtmf_reset();
    dtmf_set_sink({print_mute, print_key});
    dtmf_timers_init(&run, gap_ms);
    const bool read_ok = decode_input(input, run);
    if (read_ok) run_tail();
    const int saved_errno = errno;
    if (!from_stdin) std::fclose(input);
    // Nothing of this run stays behind: its timers go with the loop.
    loop_use_virtual_clock();
    dtmf_reset();
    if (!read_ok) {
        std::fprintf(err, "ata-tool dtmf: cannot read %s: %s\n", options.file,
                     std::strerror(saved_errno));
        return 1;
    }
    return 0;
}

}  // namespace

int dtmf_command(int argc, char **argv, FILE *out, FILE *err) {
    DetectOptions options;
    const int parsed = parse_options(argc, argv, options, err);
    if (parsed < 0) {
        std::fputs(USAGE, out);
        return 0;
    }
    if (parsed != 0) return parsed;
    return detect(options, out, err);
}
