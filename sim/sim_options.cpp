/*
 * Turns the command line of ata-sim into a SimOptions, reading the arguments once from left to
 * right. Each argument is tried as a flag, then as an option with a value, and is otherwise an
 * error; a bare "--" ends the reading and hands the rest over untouched. The first error stops the
 * parse, and options read before it stay set. Help and version are only recorded, so a later bad
 * argument still fails, and a repeated option keeps its last value.
 */
#include "sim_options.h"

#include <cstring>

#include "platform/chars.h"
#include "platform/config_number.h"

namespace {

// The value of option `name` at argv[i] ("--name VALUE" or "--name=VALUE"); advances i.
bool option_value(const char *name, int argc, char **argv, int &i, std::string &value,
                  std::string &error) {
    // A true result means only that the name matched; the value may still be missing, so callers
    // look at error next. It must come in empty, since nothing here clears it.
    const size_t length = std::strlen(name);
    const char *arg = argv[i];
    if (std::strncmp(arg, name, length) != 0) return false;
    if (arg[length] == '=') {
        value = arg + length + 1;
    } else if (arg[length] != '\0') {
        // A longer word that merely begins with the name, such as "--rootfs" for "--root", is left
        // for the other tests.
        return false;
    } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--root --keep" makes "--keep" the
        // folder. Moving i keeps the caller's loop from reading it again as an option.
        value = argv[++i];
    } else {
        // The target may hold the value of an earlier use of the option; without clearing it,
        // "--root a --root" would pass with "a".
        value.clear();
    }
    if (value.empty()) error = std::string(name) + " needs a value";
    return true;
}

// Takes plain digits only, which rules out signs and blanks, and at most two of them. The output
// is written only on success.
bool parse_lines(const std::string &text, int &lines) {
    for (char c : text)
        if (!char_is_digit(c)) return false;
    const auto value = parse_config_number(text.c_str(), 10, 1, SIM_MAX_LINES, "--lines");
    if (!value || text.empty() || text.size() > 2) return false;
    lines = static_cast<int>(*value);
    return true;
}

bool parse_flag(const char *arg, SimOptions &options) {
    // The assignment is also the result: it sets the flag and returns true. Switching colour off
    // stores false, so that case needs a separate return.
    if (std::strcmp(arg, "--keep") == 0) return options.keep = true;
    if (std::strcmp(arg, "--no-colour") == 0 || std::strcmp(arg, "--no-color") == 0) {
        options.colour = false;
        return true;
    }
    if (std::strcmp(arg, "--print-demo") == 0) return options.print_demo = true;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return options.help = true;
    if (std::strcmp(arg, "--version") == 0) return options.version = true;
    return false;
}

}  // namespace

int parse_sim_options(int argc, char **argv, SimOptions &options, std::string &error) {
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (std::strcmp(argv[i], "--") == 0) {
            // When "--" is the last argument the range is empty, and so is the list.
            options.ata_arguments.assign(argv + i + 1, argv + argc);
            return 0;
        }
        if (parse_flag(argv[i], options)) continue;
        // The chain stops at the first name that matches, so i moves at most once per argument.
        if (option_value("--root", argc, argv, i, options.root, error) ||
            option_value("--script", argc, argv, i, options.script, error) ||
            option_value("--audio-dir", argc, argv, i, options.audio_dir, error) ||
            option_value("--ata", argc, argv, i, options.ata, error)) {
            if (!error.empty()) return -1;
            continue;
        }
        // Goes through a string first because the target is a number with a range to check.
        if (option_value("--lines", argc, argv, i, value, error)) {
            if (!error.empty()) return -1;
            if (!parse_lines(value, options.lines)) {
                error = "--lines needs 1 to " + std::to_string(SIM_MAX_LINES);
                return -1;
            }
            continue;
        }
        error = std::string("unknown option '") + argv[i] + "'";
        return -1;
    }
    return 0;
}

// The range "1 to 8" is written out in the text and has to follow SIM_MAX_LINES by hand.
std::string sim_usage() {
    return "usage: ata-sim [--root DIR] [--lines N] [--script FILE] [options] [-- ATA-ARGS]\n"
           "\n"
           "Plays the board for `ata` (the GSM module, the VoIP agent, the DSP and GPIO\n"
           "devices), starts it, runs a script of events with a live timeline, and ends with\n"
           "a summary of the calls.  Without --script it runs the demonstration.\n"
           "\n"
           "  --root DIR        lay the board out under DIR (default: a fresh temporary root,\n"
           "                    removed at the end)\n"
           "  --lines N         telephone lines, 1 to 8 (default 1)\n"
           "  --script FILE     the events to play (the language: man ata-sim)\n"
           "  --keep            keep the temporary root\n"
           "  --audio-dir DIR   where each line's audio is written as WAV (default: DIR/var/audio\n"
           "                    of a root that stays, else ./ata-sim-audio)\n"
           "  --ata PATH        the daemon to run (default: $ATA_SIM_ATA, else ../sbin/ata or\n"
           "                    ../daemon/ata from this program's folder)\n"
           "  --no-colour       a plain timeline even on a terminal (also NO_COLOR=1)\n"
           "  --print-demo      print the demonstration's script and exit\n"
           "  --help            print this text and exit\n"
           "  --version         print the version and exit\n"
           "  -- ATA-ARGS       further arguments for ata (it always gets --root DIR)\n"
           "\n"
           "Exit status: 0 when every expectation held and ata ended cleanly, 1 otherwise,\n"
           "2 for a usage, script or set-up error.\n";
}
