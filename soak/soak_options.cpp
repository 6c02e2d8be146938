/*
 * Turns the argument list into a SoakOptions. Every option but --verbose takes the next argument
 * as its value, and the first bad one ends the parse, leaving those before it stored.
 */
#include "soak_options.h"

#include <cstdlib>
#include <cstring>

namespace {

// The whole text must be a number: "7x" and "" fail, and so does "nan", since it compares false
// with 0.
bool number(const char *text, double &out) {
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0;
}

}  // namespace

bool parse_soak_options(int argc, char **argv, SoakOptions &options, std::string &error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        const char *value = argv[++i];
        double parsed = 0;
        if (name == "--report") {
            options.report = value;
            continue;
        }
        if (!number(value, parsed)) {
            error = name + ": not a number: " + value;
            return false;
        }
        if (name == "--days" && parsed > 0 && parsed <= 3650) {
            options.days = parsed;
        } else if (name == "--seed") {
            // Read again from the text, because a double cannot hold every whole number above
            // 2^53.
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (name == "--log" && parsed <= 4 && parsed == static_cast<int>(parsed)) {
            options.log_level = static_cast<int>(parsed);
        } else if (name == "--lines" && parsed >= 1 && parsed <= 8 &&
                   parsed == static_cast<int>(parsed)) {
            options.lines = static_cast<int>(parsed);
        } else {
            // A known option out of its range also ends here, such as "--days 0".
            error = "unknown option or value out of range: " + name + " " + value;
            return false;
        }
    }
    return true;
}
