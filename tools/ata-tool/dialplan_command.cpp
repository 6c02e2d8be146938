// ata-tool dialplan: feeds digits one key at a time to the dial-rule matching of a line, as
// a dialling caller would, then shows the number as the daemon would send it after the
// rewrite of that direction.  The configuration and the digit map are read under the root
// exactly as the daemon reads them.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "dialplan/dial_limits.h"
#include "dialplan/dial_match_fields.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/dial_rewrite.h"
#include "dialplan/dial_rule_match.h"
#include "dialplan/digit_map.h"
#include "json_text.h"
#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr const char *USAGE =
    "usage: ata-tool dialplan [--root DIR] [--line N] --to voip|pstn [--json] DIGITS\n"
    "  --root DIR  the root the configuration and \"/tmp/digit_map\" are read under\n"
    "              (also ATA_ROOT=DIR; the option wins)\n"
    "  --line N    the line, counted from 0 (default 0)\n"
    "  --to voip   a GSM caller dialling a VoIP number (the line's VoIP plan)\n"
    "  --to pstn   a VoIP caller dialling a GSM number (the line's PSTN plan)\n"
    "  --json      one JSON object per line\n";
constexpr int LINE_COUNT_MAX = 8;
// Log lines the tool lets through: failures, not the traces of every key.
constexpr int TOOL_LOG_THRESHOLD = 2;

struct DialplanOptions {
    const char *root = nullptr;
    int line = 0;
    int to_voip = -1;  // 1 voip, 0 pstn, -1 not given
    bool json = false;
    const char *digits = nullptr;
};

// 0 parsed, 2 bad usage, -1 help asked for.
int parse_options(int argc, char **argv, DialplanOptions &options, FILE *err) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return -1;
        if (std::strcmp(arg, "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(arg, "--root") == 0 && has_value) {
            options.root = argv[++i];
        } else if (std::strcmp(arg, "--line") == 0 && has_value) {
            const char *text = argv[++i];
            char *end = nullptr;
            errno = 0;
            const long line = std::strtol(text, &end, 10);
            if (errno != 0 || end == text || *end != '\0' || line < 0 || line >= LINE_COUNT_MAX) {
                std::fprintf(err, "ata-tool dialplan: --line takes 0 to %d, not '%s'\n",
                             LINE_COUNT_MAX - 1, text);
                return 2;
            }
            options.line = static_cast<int>(line);
        } else if (std::strcmp(arg, "--to") == 0 && has_value) {
            const char *to = argv[++i];
            if (std::strcmp(to, "voip") == 0) {
                options.to_voip = 1;
            } else if (std::strcmp(to, "pstn") == 0) {
                options.to_voip = 0;
            } else {
                std::fprintf(err, "ata-tool dialplan: --to takes voip or pstn, not '%s'\n", to);
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(err, "ata-tool dialplan: unknown or incomplete option '%s'\n", arg);
            return 2;
        } else if (options.digits == nullptr) {
            options.digits = arg;
        } else {
            std::fprintf(err, "ata-tool dialplan: one DIGITS only ('%s' is extra)\n", arg);
            return 2;
        }
    }
    if (options.to_voip < 0 || options.digits == nullptr) {
        std::fprintf(err, "%s", USAGE);
        return 2;
    }
    return 0;
}

// The keys a caller can send: printable characters other than the blank, at most as many
// as the channel collects.
bool digits_are_valid(const char *digits, FILE *err) {
    const size_t length = std::strlen(digits);
    if (length == 0 || length > DIAL_NUMBER_SIZE - 1) {
        std::fprintf(err, "ata-tool dialplan: DIGITS takes 1 to %zu keys\n", DIAL_NUMBER_SIZE - 1);
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!char_is_print(digits[i]) || digits[i] == ' ') {
            std::fprintf(err, "ata-tool dialplan: DIGITS holds a character no key sends\n");
            return false;
        }
    }
    return true;
}

// One key fed: the result in words, with what the matching fields say about it.
void print_key(FILE *out, bool json, const char *digits, int match, bool exact_before,
               const DialMatchFields &fields) {
    if (json) {
        std::fprintf(out, "{\"digits\": ");
        print_json_string(out, digits);
        std::fprintf(out, ", \"match\": %d}\n", match);
        return;
    }
    const size_t length = std::strlen(digits);
    std::fprintf(out, "key %zu '%c': \"%s\" ", length, digits[length - 1], digits);
    if (match != 0) {
        std::fprintf(out, "is complete (%d)", match);
        if (fields.dial_matched_rule[0] != '\0')
            std::fprintf(out, ", matched rule \"%s\"", fields.dial_matched_rule);
        std::fprintf(out, ": dialled at once\n");
        return;
    }
    std::fprintf(out, "keep collecting");
    if (fields.dial_exact != 0 && !exact_before)
        std::fprintf(out,
                     ", equals the plain rule \"%s\" (dialled when the caller's time-out expires)",
                     digits);
    if (fields.dial_prefix_rule[0] != '\0')
        std::fprintf(out, ", fixed part of rule \"%s\" dialled", fields.dial_prefix_rule);
    if (fields.dial_full_rule[0] != '\0')
        std::fprintf(out, ", rule \"%s\" matched the whole number before that",
                     fields.dial_full_rule);
    std::fprintf(out, "\n");
}

void print_rewrite(FILE *out, bool json, int to_voip, const char *number, int rewrite,
                   const char *rules) {
    if (json) {
        std::fprintf(out, "{\"dial\": ");
        print_json_string(out, number);
        std::fprintf(out, ", \"rewrite\": %d}\n", rewrite);
        return;
    }
    std::fprintf(out, "rewrite %swith \"%s\": ",
                 to_voip == 1 ? "" : "as for a number from the VoIP agent ", rules);
    if (rewrite == DIAL_STAR_COMMAND)
        std::fprintf(out, "star command (%d), \"%s\" goes to the star command handler\n", rewrite,
                     number);
    else if (rewrite == DIAL_RULE_APPLIED)
        std::fprintf(out, "a rule applied (%d), dial \"%s\"\n", rewrite, number);
    else
        std::fprintf(out, "no rule applied (%d), dial \"%s\" unchanged\n", rewrite, number);
}

// The rewrite of the daemon for the direction, applied to the collected number.  Towards
// VoIP it is that of the dial-out: the loaded map followed by the line's VoIP plan when the
// map is in use, with the matched rule that matching left.  Towards GSM it is that of a
// number given by the VoIP agent: the line's PSTN plan, no map, the fields cleared.
int rewrite_number(const DialplanOptions &options, DialMatchFields &fields, char *number,
                   size_t number_size, char (&plan)[DIGIT_MAP_SIZE]) {
    char line_plan[DIAL_PLAN_SIZE];
    if (options.to_voip == 1) {
        get_voip_dial_plan(options.line, line_plan);
        if (use_load_digit_map() == 1)
            get_digit_map(plan, line_plan);
        else
            std::memcpy(plan, line_plan, sizeof line_plan);
    } else {
        clear_dial_match_fields(fields);
        get_pstn_dial_plan(options.line, line_plan);
        std::memcpy(plan, line_plan, sizeof line_plan);
    }
    return dial_plan_matching(number, number_size, plan, fields.dial_matched_rule);
}

int run_dialplan(const DialplanOptions &options, FILE *out) {
    // The root as the daemon takes it: --root, else ATA_ROOT, else the one already in use.
    const char *root = options.root != nullptr ? options.root : std::getenv("ATA_ROOT");
    if (root != nullptr) {
        set_root_dir(root);
        syscfg_close();
    }
    reset_digit_map();
    load_digit_map();
    if (!options.json) {
        char plan[DIGIT_MAP_SIZE];
        build_matching_plan(options.line, options.to_voip, plan);
        std::fprintf(out, "line %d, to %s, matching plan \"%s\"\n", options.line,
                     options.to_voip == 1 ? "voip" : "pstn", plan);
        if (digit_map_state().digit_map_loaded == 1 && use_load_digit_map() != 1)
            std::fprintf(out,
                         "digit map loaded but not in use (USE_LOADED_DIGIT_MAP is not \"1\")\n");
    }

    DialMatchFields fields;
    clear_dial_match_fields(fields);
    char number[DIAL_NUMBER_SIZE] = {};
    int match = 0;
    const size_t length = std::strlen(options.digits);
    for (size_t i = 0; i < length && match == 0; ++i) {
        number[i] = options.digits[i];
        number[i + 1] = '\0';
        const bool exact_before = fields.dial_exact != 0;
        match = match_dial_rule(fields, options.line, number, options.to_voip);
        print_key(out, options.json, number, match, exact_before, fields);
    }
    if (match == 0 && !options.json)
        std::fprintf(out,
                     "digits ran out: the number is dialled when the caller's time-out expires\n");

    char plan[DIGIT_MAP_SIZE];
    char matched_rule[DIAL_RULE_SIZE];
    std::memcpy(matched_rule, fields.dial_matched_rule, sizeof matched_rule);
    const int rewrite = rewrite_number(options, fields, number, sizeof number, plan);
    const bool used_rule = options.to_voip == 1 && matched_rule[0] != '\0';
    print_rewrite(out, options.json, options.to_voip, number, rewrite,
                  used_rule ? matched_rule : plan);
    return std::ferror(out) != 0 ? 1 : 0;
}

}  // namespace

int dialplan_command(int argc, char **argv, FILE *out, FILE *err) {
    DialplanOptions options;
    const int parsed = parse_options(argc, argv, options, err);
    if (parsed < 0) {
        std::fprintf(out, "%s", USAGE);
        return 0;
    }
    if (parsed != 0) return parsed;
    if (!digits_are_valid(options.digits, err)) return 2;
    const int saved_threshold = log_threshold();
    if (saved_threshold > TOOL_LOG_THRESHOLD) log_set_threshold(TOOL_LOG_THRESHOLD);
    const int status = run_dialplan(options, out);
    log_set_threshold(saved_threshold);
    return status;
}
