/*
 * Turns the command line and ATA_ROOT into a PlatformOptions, then applies it to the whole
 * process. Parsing only fills the structure; app_init acts on it afterwards, first on help and
 * version, which end the process, then on the configuration store, the root directory, the log and
 * the loop's clock. A parse error is reported but does not stop this: options read before it still
 * take effect.
 */
#include "platform/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; advances i past a separate value.
std::optional<std::string> option_value(const char *name, int argc, char **argv, int &i) {
    // The name must be the entire option: "--rootdir" begins with "--root" but has 'd' at index 6,
    // so it is no match and i stays put. "--root=/srv" has '=' there and yields "/srv".
    const size_t length = std::strlen(name);
    const char *arg = argv[i];
    if (std::strncmp(arg, name, length) != 0) return std::nullopt;
    if (arg[length] == '=') return std::string(arg + length + 1);
    if (arg[length] != '\0') return std::nullopt;
    // A missing value comes back as empty text, just like "--root=", so callers refuse both with
    // one test.
    if (i + 1 >= argc) return std::string();
    return std::string(argv[++i]);
}

}  // namespace

int parse_platform_options(int argc, char **argv, PlatformOptions &options, std::string &error) {
    const char *env_root = std::getenv("ATA_ROOT");
    // Read first, so that --root overrides it. An empty ATA_ROOT is accepted as the real root,
    // while an empty --root is an error.
    if (env_root != nullptr) options.root = env_root;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (std::strcmp(arg, "--syslog") == 0) {
            options.log_to_syslog = true;
        } else if (auto root = option_value("--root", argc, argv, i)) {
            if (root->empty()) return error = "--root needs a directory", -1;
            options.root = *root;
        } else if (auto level = option_value("--log-level", argc, argv, i)) {
            auto parsed = parse_config_number(level->c_str(), 10, 1, 4, "--log-level");
            if (!parsed || level->empty()) return error = "--log-level needs 1 to 4", -1;
            options.log_level = static_cast<int>(*parsed);
        } else if (auto target = option_value("--log-target", argc, argv, i)) {
            // --syslog and --log-target write the same flag, so the last one given wins. A missing
            // value is empty and matches neither word.
            if (*target == "syslog")
                options.log_to_syslog = true;
            else if (*target == "stderr")
                options.log_to_syslog = false;
            else
                return error = "--log-target is stderr or syslog", -1;
        } else {
            error = std::string("unknown option '") + arg + "'";
            return -1;
        }
    }
    return 0;
}

std::string platform_options_help(const char *name) {
    std::string text = std::string("usage: ") + name + " [options]\n\n";
    text +=
        "  --root DIR          resolve the board's fixed paths under DIR (also ATA_ROOT=DIR)\n"
        "  --log-level N       log levels 1 (system errors) to 4 (traces); default 4\n"
        "  --log-target T      stderr (default) or syslog\n"
        "  --syslog            the same as --log-target syslog\n"
        "  --version           print the version and exit\n"
        "  --help              print this text and exit\n";
    return text;
}

int app_init(int argc, char **argv, int, const char *name) {
    PlatformOptions options;
    std::string error;
    const int result = parse_platform_options(argc, argv, options, error);
    // After "--log-level 2 --bogus" level 2 is still applied below and -1 is returned, which
    // leaves the decision to the caller. "--help --bogus" prints both the message and the help,
    // and exits with 0.
    if (result < 0) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    if (options.help) {
        std::fputs(platform_options_help(name).c_str(), stdout);
        std::exit(0);
    }
    if (options.version) {
        std::printf("%s %s\n", name, platform_version());
        std::exit(0);
    }
    syscfg_close();
    syscfg_set_busy_timeout_ms(SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    set_root_dir(options.root);
    log_set_threshold(options.log_level);
    log_set_target(options.log_to_syslog ? LOG_TO_SYSLOG : LOG_TO_STDERR, name);
    loop_use_monotonic_clock();
    return result;
}

const char *platform_version() {
    return ATA_VERSION;
}
