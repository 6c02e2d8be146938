// syscfg: the configuration store from the command line.
//
//   syscfg [--root DIR] get KEY | set KEY VALUE | unset KEY | list [PREFIX] | reset
//
// The root is --root DIR, else the environment variable ATA_ROOT, else "/".  Exit status: 0 on
// success, 1 when `get` finds no value or the store fails, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/paths.h"

namespace {

constexpr int EXIT_ABSENT_OR_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char *USAGE =
    "usage: syscfg [--root DIR] get KEY\n"
    "       syscfg [--root DIR] set KEY VALUE\n"
    "       syscfg [--root DIR] unset KEY\n"
    "       syscfg [--root DIR] list [PREFIX]\n"
    "       syscfg [--root DIR] reset\n"
    "\n"
    "  get KEY        print the value of KEY; exit 1 when it has none\n"
    "  set KEY VALUE  store VALUE under KEY\n"
    "  unset KEY      remove KEY\n"
    "  list [PREFIX]  print KEY=VALUE for every stored key starting with PREFIX\n"
    "  reset          restore the factory defaults\n"
    "  --root DIR     the store under DIR (also ATA_ROOT=DIR; the option wins)\n"
    "  --help         print this text\n"
    "  --version      print the version\n";

// Writes to stderr, so a script that captures stdout never takes the usage text for a value, and
// returns the status for the caller to pass on.
int usage_error(const char *message) {
    std::fprintf(stderr, "syscfg: %s\n%s", message, USAGE);
    return EXIT_USAGE;
}

int run_get(const char *key) {
    const char *value = getsyscfg(key);
    // An absent key prints nothing, while an empty value would print a bare line feed and return
    // 0, so the exit status tells the two apart.
    if (value == nullptr) return EXIT_ABSENT_OR_FAILED;
    std::printf("%s\n", value);
    return 0;
}

int run_list(const char *prefix) {
    // Starts as false, so the listing counts as failed unless syscfg_list reports success. An
    // empty list with ok set still returns 0.
    bool ok = false;
    for (const auto &[key, value] : syscfg_list(prefix, &ok))
        std::printf("%s=%s\n", key.c_str(), value.c_str());
    return ok ? 0 : EXIT_ABSENT_OR_FAILED;
}

// Folds every nonzero store result into 1, which keeps 2 reserved for usage errors.
int status_of(int result) {
    return result == 0 ? 0 : EXIT_ABSENT_OR_FAILED;
}

// Runs the command in args[0] with its arguments args[1..count-1].
int run_command(int count, char **args) {
    const char *command = args[0];
    // Name and argument count are tested together, and count includes the command itself. "set
    // KEY" has count 2, matches no branch and falls through to the check of known names, which
    // reports "wrong number of arguments".
    if (std::strcmp(command, "get") == 0 && count == 2) return run_get(args[1]);
    if (std::strcmp(command, "set") == 0 && count == 3)
        return status_of(setsyscfg(args[1], args[2]));
    if (std::strcmp(command, "unset") == 0 && count == 2) return status_of(unsetsyscfg(args[1]));
    if (std::strcmp(command, "list") == 0 && count <= 2) return run_list(count == 2 ? args[1] : "");
    if (std::strcmp(command, "reset") == 0 && count == 1) return status_of(syscfg_reset());
    const bool known = std::strcmp(command, "get") == 0 || std::strcmp(command, "set") == 0 ||
                       std::strcmp(command, "unset") == 0 || std::strcmp(command, "list") == 0 ||
                       std::strcmp(command, "reset") == 0;
    return usage_error(known ? "wrong number of arguments" : "unknown command");
}

}  // namespace

int main(int argc, char **argv) {
    log_set_threshold(2);
    // Log output goes to stderr and stays out of the values printed on stdout.
    log_set_target(LOG_TO_STDERR, "syscfg");
    const char *env_root = std::getenv("ATA_ROOT");
    // The environment gives the starting value; a --root option below overwrites it, and the last
    // one given wins.
    std::string root = env_root != nullptr ? env_root : "";
    int first = 1;
    // Options are read only before the command, so in "set KEY -5" the value is not taken for an
    // option.
    while (first < argc && argv[first][0] == '-') {
        const char *option = argv[first];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(option, "--version") == 0) {
            std::printf("syscfg %s\n", platform_version());
            return 0;
        }
        // "--root DIR" takes two arguments and "--root=DIR" one, which decides how far first
        // advances. A final "--root" with nothing after it ends in the usage error.
        const bool separate = std::strcmp(option, "--root") == 0;
        if (separate && first + 1 < argc)
            root = argv[first + 1];
        else if (std::strncmp(option, "--root=", 7) == 0)
            root = option + 7;
        else
            return usage_error(separate ? "--root needs a directory" : "unknown option");
        // Catches "--root=" and an empty DIR; it runs only for options, so an empty ATA_ROOT is
        // not rejected here.
        if (root.empty()) return usage_error("--root needs a directory");
        first += separate ? 2 : 1;
    }
    // Also guarantees that run_command finds a command in args[0].
    if (first >= argc) return usage_error("no command");
    // Must come before run_command, whose store calls work under this root.
    set_root_dir(root);
    const int status = run_command(argc - first, argv + first);
    syscfg_close();
    // Buffered output can fail as late as this flush, for example on a full disk, so a failure
    // here replaces the command's own status with 1.
    return std::fflush(stdout) == 0 ? status : EXIT_ABSENT_OR_FAILED;
}
