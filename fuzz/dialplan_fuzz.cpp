// Fuzz target for the dial plan: arbitrary rules, numbers and digit map text.
//
// Input: one byte choosing the job, then a text that the first NUL splits into a plan (or map
// text) and a number; the plans from configuration take NUL-separated settings instead (the
// line's two digit maps, the H.323 numbers and prefixes, then the number), and the digit map
// file the whole text, over its 4095-byte limit too.  Whatever the input, every result is one
// of the documented values and every text stays terminated inside its buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialplan/dial_limits.h"
#include "dialplan/dial_match_fields.h"
#include "dialplan/dial_pattern.h"
#include "dialplan/dial_plan_config.h"
#include "dialplan/dial_rewrite.h"
#include "dialplan/dial_rule_match.h"
#include "dialplan/digit_map.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_field(const char (&field)[DIAL_RULE_SIZE]) {
    check(strnlen(field, sizeof field) < sizeof field);
}

// Feeds the number key by key, then rewrites it with the matched rule or the plan.  The
// matching reads the plan from a buffer of its exact size, without a terminator, so that a
// read past the plan's end is caught.
void dial_number(const std::string &plan, const std::string &number) {
    const std::vector<char> exact_plan(plan.begin(), plan.end());
    const std::string_view plan_view(exact_plan.data(), exact_plan.size());
    DialMatchFields fields;
    clear_dial_match_fields(fields);
    char digits[DIAL_NUMBER_SIZE] = {};
    const size_t keys = number.size() < DIAL_NUMBER_SIZE - 1 ? number.size() : DIAL_NUMBER_SIZE - 1;
    int match = 0;
    for (size_t i = 0; i < keys && match == 0; ++i) {
        digits[i] = number[i];
        match = match_plan_rules(fields, plan_view, digits);
        check(match >= 0 && match <= 2);
        check_field(fields.dial_prefix_rule);
        check_field(fields.dial_full_rule);
        check_field(fields.dial_matched_rule);
    }
    const int rewrite =
        dial_plan_matching(digits, sizeof digits, plan.c_str(), fields.dial_matched_rule);
    check(rewrite == -1 || rewrite == 0 || rewrite == 2);
    check(strnlen(digits, sizeof digits) < sizeof digits);
}

// The three pattern tests on texts held in buffers of their exact size.
void test_pattern(const std::string &pattern, const std::string &digits) {
    const std::vector<char> exact_pattern(pattern.begin(), pattern.end());
    const std::vector<char> exact_digits(digits.begin(), digits.end());
    const std::string_view p(exact_pattern.data(), exact_pattern.size());
    const std::string_view d(exact_digits.data(), exact_digits.size());
    const int prefix = matched_prefix(p, d);
    check(prefix == 0 || prefix == 1);
    const int whole = matched_whole(p, d);
    check(whole >= 0 && whole <= 2);
    char out[DIAL_RULE_SIZE] = "old";
    const int found = get_matching_prefix(p, d, out, sizeof out);
    check(found >= 0 && found <= 2);
    check(strnlen(out, sizeof out) < sizeof out);
}

void convert_map(const std::string &text, const std::string &number) {
    char plan[DIGIT_MAP_SIZE];
    const int length = parse_dial_plan(text.c_str(), plan);
    check(length >= 0 && static_cast<size_t>(length) == std::strlen(plan));
    dial_number(plan, number);
}

void load_map_file(const std::string &text) {
    {
        std::ofstream file(root_path("/tmp/digit_map"), std::ios::binary | std::ios::trunc);
        file << text;
    }
    reset_digit_map();
    load_digit_map();
    check(strnlen(digit_map_state().d_plan_b, DIGIT_MAP_SIZE) < DIGIT_MAP_SIZE);
}

// The settings that the plans of line 0 are built from, in the order of the input's fields.
constexpr const char *PLAN_KEYS[] = {
    "L1_V_DIGIT_MAP",     "L1_P_DIGIT_MAP",        "H323_CONFIG_MODE",     "H323_PHONE_NUM",
    "H323_GW_PREFIX",     "H323_LINE1_NUMBER",     "H323_LINE1_GW_PREFIX", "H323_L1_IN_G1",
    "H323_GROUP1_NUMBER", "H323_GROUP1_GW_PREFIX", "USE_LOADED_DIGIT_MAP",
};

// The configured plans of line 0 after the map file in the first field, with the loaded map before
// them when it is used, and a number dialled against each.
void configured_plans(const std::string &input) {
    syscfg_reset();
    size_t at = std::min(input.find('\0'), input.size());
    load_map_file(input.substr(0, at));
    ++at;
    for (const char *key : PLAN_KEYS) {
        const size_t end = std::min(input.find('\0', at), input.size());
        if (at < input.size()) setsyscfg(key, input.substr(at, end - at).c_str());
        at = end + 1;
    }
    setsyscfg("ENDPOINT_TYPE", "H323");
    const std::string number = at < input.size() ? input.substr(at) : "";
    char voip[DIAL_PLAN_SIZE];
    char pstn[DIAL_PLAN_SIZE];
    get_voip_dial_plan(0, voip);
    get_pstn_dial_plan(0, pstn);
    check(strnlen(voip, sizeof voip) < sizeof voip && strnlen(pstn, sizeof pstn) < sizeof pstn);
    for (const char *plan : {voip, pstn}) {
        static char map[DIGIT_MAP_SIZE];
        get_digit_map(map, plan);
        check(strnlen(map, sizeof map) < sizeof map);
        dial_number(use_load_digit_map() != 0 ? map : plan, number.substr(0, number.find('\0')));
    }
}

// The temporary root of the run, removed when the fuzzer exits.
std::string &fuzz_root() {
    static std::string dir;
    return dir;
}

void remove_fuzz_root() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_root(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    log_set_threshold(0);
    // On /dev/shm when it can: the store's writes of the configured plans stay in memory.
    char shm[] = "/dev/shm/ata-dialplan-fuzz-XXXXXX";
    char tmp[] = "/tmp/ata-dialplan-fuzz-XXXXXX";
    const char *dir = mkdtemp(shm);
    if (dir == nullptr) dir = mkdtemp(tmp);
    if (dir == nullptr) std::abort();
    fuzz_root() = dir;
    std::atexit(remove_fuzz_root);
    set_root_dir(dir);
    for (const char *folder : {"/tmp", "/etc", "/etc/syscfg"})
        if (mkdir(root_path(folder).c_str(), 0700) != 0) std::abort();
    std::ofstream(root_path("/etc/syscfg/defaults")).flush();  // a reset empties the store
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    std::string number = split == std::string::npos ? "" : input.substr(split + 1);
    number = number.substr(0, number.find('\0'));
    switch (data[0] % 5) {
        case 0:
            dial_number(text, number);
            break;
        case 1:
            convert_map(text, number);
            break;
        case 2:
            test_pattern(text, number);
            break;
        case 3:
            load_map_file(input);
            break;
        default:
            configured_plans(input);
            break;
    }
    return 0;
}
