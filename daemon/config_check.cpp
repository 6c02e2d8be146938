// The checks of the settings: one function per subject, each adding the faults it finds.
#include "daemon/config_check.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "daemon/startup.h"
#include "dialplan/digit_map.h"
#include "dialplan/plan_check.h"
#include "group/net_utils.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

using Faults = std::vector<ConfigFault>;

// The store's keys, read in one go (one list of the store instead of a read per key).
class Settings {
  public:
    // The whole list is copied once, so every check of one run judges the same set of values, even
    // if the store changes meanwhile.
    Settings() {
        // emplace keeps the first value if the list should hold a key twice.
        for (auto &[key, value] : syscfg_list(""))
            values_.emplace(std::move(key), std::move(value));
    }
    // The pointer leads into values_ and is good only while this object lives. An absent key gives
    // nullptr and a key stored empty gives "", a difference that check_auth_mode and check_reboot
    // rely on.
    const char *operator()(const std::string &key) const {
        const auto found = values_.find(key);
        return found != values_.end() ? found->second.c_str() : nullptr;
    }

  private:
    std::map<std::string, std::string> values_;
};

// Points at a local object of check_config, which must clear it before returning. With it null,
// setting() reports every key as absent.
const Settings *settings = nullptr;  // while check_config runs

const char *setting(const std::string &key) {
    return settings != nullptr ? (*settings)(key) : nullptr;
}

constexpr size_t VALUE_SHOWN_MAX = 64;
constexpr int TRUST_ENTRIES = 15;
constexpr int HOURS_PER_DAY = 24;
constexpr int MINUTES_PER_HOUR = 60;
constexpr long long REBOOT_MIN_MINUTES = 60;
// Integer division gives 71582, so an interval of 71582 minutes still passes and 71583 is a fault.
constexpr long long REBOOT_MAX_MINUTES = 4294967295LL / 60000;

// Treats an absent key and an empty one alike; most checks use it to pass over settings that were
// left blank.
bool has_text(const char *value) {
    return value != nullptr && value[0] != '\0';
}

// The length is tested before each character is added, so an escape is never cut in half: 63 plain
// characters followed by a line feed give 67. Quotes and backslashes are escaped too, because
// config_fault_line puts the value between quotes.
std::string shown(const char *value) {
    std::string text;
    for (const char *c = value; *c != '\0' && text.size() < VALUE_SHOWN_MAX; ++c) {
        // Where char is signed, an octet such as 0xC3 would be negative, fall under 0x20 and be
        // escaped; as unsigned it passes unchanged.
        const auto octet = static_cast<unsigned char>(*c);
        if (octet < 0x20 || octet == 0x7F || *c == '"' || *c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", octet);
            text += escaped;
        } else {
            text += *c;
        }
    }
    return text;
}

void add(Faults &faults, const std::string &key, const char *value, const std::string &problem,
         const std::string &instead) {
    faults.push_back(ConfigFault{key, shown(value != nullptr ? value : ""), problem, instead});
}

// A key of line `line` (from 1): "L" LINE SUFFIX.
std::string line_key(int line, const char *suffix) {
    return "L" + std::to_string(line) + suffix;
}

// A whole number in base 0 as strtoll reads it: false when nothing, or more than it, is there.
bool whole_number(const char *text, int base, long long *value) {
    // strtoll sets errno on failure but does not clear it on success, so an older error would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    *value = std::strtoll(text, &end, base);
    // The three tests refuse an empty text, trailing characters and a number out of range. The
    // value is written even when the result is false: "12x" leaves 12 there.
    return end != text && *end == '\0' && errno == 0;
}

// Values from 0 to 8 pass without a fault, and so does a blank setting.
void check_lines(Faults &faults) {
    const char *value = setting("TELPORT");
    if (!has_text(value)) return;
    long long lines = 0;
    if (!whole_number(value, 0, &lines)) {
        // Reads the leading number again without asking for a clean end: "4x" is reported as taken
        // as 4, while "x" gives 0 and so no line.
        const long long taken = std::strtoll(value, nullptr, 0);
        add(faults, "TELPORT", value, "not a number",
            taken > 0 ? "taken as " + std::to_string(taken) : std::string("no line is made"));
    } else if (lines < 0) {
        add(faults, "TELPORT", value, "below 0", "no line is made");
    } else if (lines > ATA_MAX_LINES) {
        add(faults, "TELPORT", value, "above 8", "lines 0 to 7 are made");
    }
}

void check_auth_mode(Faults &faults, int line, const char *direction, const char *password_suffix) {
    const std::string key = "L" + std::to_string(line) + "_" + direction + "_AUTH_MODE";
    const char *mode = setting(key);
    if (mode == nullptr) return;
    const bool password = std::strcmp(mode, "PASSWD") == 0;
    const bool either = std::strcmp(mode, "PASSWD_TRUSTLIST") == 0;
    if (!password && !either && std::strcmp(mode, "TRUSTLIST") != 0) {
        add(faults, key, mode, "no mode (PASSWD, TRUSTLIST or PASSWD_TRUSTLIST)",
            "every caller is admitted without a check");
        // An unknown mode gives one fault only; whether a password is set no longer matters.
        return;
    }
    // TRUSTLIST alone needs no password. For the other two modes a missing one has opposite
    // effects, so the text depends on which of them is set.
    const std::string pass_key = line_key(line, password_suffix);
    if ((password || either) && !has_text(setting(pass_key)))
        add(faults, key, mode, pass_key + " is not set",
            password ? "every caller is admitted without a check"
                     : "callers not on the trusted list are refused");
}

// A plus sign counts only in front and needs something after it: "+49*1#" passes, "+" and "12-34"
// do not.
bool number_text(const char *text) {
    if (*text == '+') ++text;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (!((*text >= '0' && *text <= '9') || *text == '*' || *text == '#')) return false;
    return true;
}

// Looks at all 15 entries and does not stop at a blank one, so a gap in the list hides nothing
// behind it.
void check_trust_list(Faults &faults, int line, const char *kind) {
    for (int n = 1; n <= TRUST_ENTRIES; ++n) {
        const std::string key =
            "L" + std::to_string(line) + "_" + kind + "_TRUST_NUM_" + std::to_string(n);
        const char *number = setting(key);
        if (has_text(number) && !number_text(number))
            add(faults, key, number, "not a number", "no caller's number equals it");
    }
}

// The verdict comes from gsm_dial_number_ok, not from number_text, because these numbers are
// dialled by the module and not compared with a caller's.
void check_numbers(Faults &faults, int line) {
    for (const char *suffix : {"_FW_NUM_TO_PSTN", "_T_FW_NUM_TO_PSTN"}) {
        const std::string key = line_key(line, suffix);
        const char *number = setting(key);
        if (has_text(number) && !gsm_dial_number_ok(number))
            add(faults, key, number, "a number the module cannot dial",
                "a VoIP call that would dial it is ended");
    }
}

void check_plan(Faults &faults, const std::string &key) {
    const char *plan = setting(key);
    if (!has_text(plan)) return;
    // At most one fault is added per plan, and its position counts characters, unlike in
    // check_digit_map_file, where it counts lines.
    if (const auto fault = dial_plan_fault(plan))
        add(faults, key, plan,
            std::string(fault->what) + " at character " + std::to_string(fault->position),
            "the plan is matched as it stands");
}

// Lines count from 1 here, as in the keys, while the channels count from 0. The order of the calls
// is the order in which the faults are shown.
void check_line(Faults &faults, int line) {
    check_auth_mode(faults, line, "FW2VOIP", "_FW_TO_VOIP_PASSWD");
    check_auth_mode(faults, line, "FW2PSTN", "_FW_TO_PSTN_PASSWD");
    check_trust_list(faults, line, "PSTN");
    check_trust_list(faults, line, "VOIP");
    check_numbers(faults, line);
    check_plan(faults, line_key(line, "_V_DIGIT_MAP"));
    check_plan(faults, line_key(line, "_P_DIGIT_MAP"));
}

// The first `limit` bytes of the file at `path` (all of a shorter one) into `text`; false when
// it cannot be opened.
bool read_start_of_file(const std::string &path, size_t limit, std::string &text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The text gets its full size first so that read can write straight into it; the resize at the
    // end drops the zero octets that were not filled.
    text.assign(limit, '\0');
    size_t used = 0;
    while (used < limit) {
        // One read may return less than was asked for, so the loop goes on behind what it already
        // has until the limit or the end of the file.
        const ssize_t got = read(fd, text.data() + used, limit - used);
        if (got < 0 && errno == EINTR) continue;
        // An error other than EINTR stops the loop as the end of the file does: the part read so
        // far is kept and the result is still true.
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    text.resize(used);
    return true;
}

// Only the exact text "1" puts the file in use. A file that cannot be opened adds no fault.
void check_digit_map_file(Faults &faults) {
    const char *use = setting("USE_LOADED_DIGIT_MAP");
    if (use == nullptr || std::strcmp(use, "1") != 0) return;
    std::string map;
    if (!read_start_of_file(root_path(DIGIT_MAP_PATH), DIGIT_MAP_SIZE, map)) return;
    if (const auto fault = digit_map_fault(map)) {
        size_t start = 0;
        // Steps over one line feed for each line before the faulty one: for position 3 it runs
        // twice and leaves start at the third line. If that line has no line feed, the substr
        // below simply runs to the end of the map.
        for (size_t n = 1; n < fault->position; ++n) start = map.find('\n', start) + 1;
        const std::string line = map.substr(start, map.find('\n', start) - start);
        add(faults, std::string(DIGIT_MAP_PATH) + " line " + std::to_string(fault->position),
            line.c_str(), fault->what, "the map ends before this line");
    }
}

void check_sms_server(Faults &faults) {
    const char *port = setting("SMS_PORT");
    long long number = 0;
    // The range is compared only after the text was read as a number. Base 10 refuses "0x50", and
    // 0 and 65536 fall just outside the range.
    if (has_text(port) && (!whole_number(port, 10, &number) || number < 1 || number > 65535))
        add(faults, "SMS_PORT", port, "not a port (1 to 65535)",
            "the SMS server client does not start");
    const char *server = setting("SMS_SERVER");
    in_addr address{};
    if (has_text(server) &&
        (inet_pton(AF_INET, server, &address) != 1 || address.s_addr == htonl(INADDR_ANY)))
        add(faults, "SMS_SERVER", server, "not an IPv4 address",
            "the SMS server client does not start");
    const char *sender = setting("SMS_SENDER");
    if (sender == nullptr || std::strcmp(sender, "1") != 0) return;
    // Each blank key gives its own fault, under SMS_SENDER. The checks above skip blank values, so
    // no key is reported twice for the same reason.
    for (const char *key : {"SMS_SERVER", "SMS_PORT", "SMS_CLI_ID", "SMS_CLI_PASSWD"})
        if (!has_text(setting(key)))
            add(faults, "SMS_SENDER", sender, std::string(key) + " is not set",
                "the SMS server client does not start");
}

void check_group(Faults &faults) {
    const char *mode = setting("GROUP_MODE");
    if (!has_text(mode)) return;
    if (std::strcmp(mode, "SVR") != 0 && std::strcmp(mode, "CLI") != 0) {
        add(faults, "GROUP_MODE", mode, "no group mode (SVR or CLI)", "group mode is off");
        return;
    }
    // The number and the server address are needed by a client only, so SVR mode ends here.
    if (std::strcmp(mode, "CLI") != 0) return;
    if (!has_text(setting("GSM_NUMBER")))
        add(faults, "GROUP_MODE", mode, "GSM_NUMBER is not set", "no group client is made");
    const char *server = setting("GROUP_SVR");
    sockaddr_in address{};
    // A blank GROUP_SVR is not reported; only a text that sock_aton refuses is.
    if (has_text(server) && sock_aton(server, &address, sizeof address) < 0)
        add(faults, "GROUP_SVR", server, "not an address (A.B.C.D or A.B.C.D:PORT)",
            "the group client has no server");
}

void check_reboot(Faults &faults) {
    const char *enabled = setting("AUTO_REBOOT");
    // Everything except an absent key or "0" counts as switched on, an empty value included.
    if (enabled == nullptr || std::strcmp(enabled, "0") == 0) return;
    const char *text = setting("REBOOT_TIME");
    if (!has_text(text)) return;
    const char *colon = std::strchr(text, ':');
    if (colon != nullptr) {
        // The hour is copied out because whole_number wants the text to end after the number:
        // "4:30" becomes "4" and "30". An empty part, as in ":30", is a fault.
        const std::string hour_text(text, static_cast<size_t>(colon - text));
        long long hour = -1, minute = -1;
        const bool hour_ok =
            whole_number(hour_text.c_str(), 10, &hour) && hour >= 0 && hour < HOURS_PER_DAY;
        const bool minute_ok =
            whole_number(colon + 1, 10, &minute) && minute >= 0 && minute < MINUTES_PER_HOUR;
        // One fault at most: with "25:99" only the hour is named.
        if (!hour_ok || !minute_ok)
            add(faults, "REBOOT_TIME", text,
                !hour_ok ? "the hour is not 0 to 23" : "the minute is not 0 to 59",
                !hour_ok ? "the restart comes at hour 4" : "the restart comes at minute 0");
        return;
    }
    // Without a colon the text is an interval in minutes. 60 and REBOOT_MAX_MINUTES themselves
    // pass; "90x" is not a number and 59 is too short.
    long long minutes = 0;
    if (!whole_number(text, 10, &minutes))
        add(faults, "REBOOT_TIME", text, "neither H:M nor a number of minutes",
            "the restart comes every 60 minutes");
    else if (minutes < REBOOT_MIN_MINUTES)
        add(faults, "REBOOT_TIME", text, "under 60 minutes", "the restart comes every 60 minutes");
    else if (minutes > REBOOT_MAX_MINUTES)
        add(faults, "REBOOT_TIME", text, "over the longest interval",
            "the restart comes every " + std::to_string(REBOOT_MAX_MINUTES) + " minutes");
}

}  // namespace

// The faults hold their own copies of the texts, so they outlive the settings read here.
std::vector<ConfigFault> check_config() {
    const Settings stored;
    settings = &stored;
    Faults faults;
    check_lines(faults);
    // All 8 lines are checked, whatever TELPORT says, so a fault may concern a line that is not
    // made.
    for (int line = 1; line <= ATA_MAX_LINES; ++line) check_line(faults, line);
    check_digit_map_file(faults);
    check_sms_server(faults);
    check_group(faults);
    check_reboot(faults);
    settings = nullptr;
    return faults;
}

std::string config_fault_line(const ConfigFault &fault) {
    return fault.key + " \"" + fault.value + "\": " + fault.problem + "; " + fault.instead;
}

void log_config_faults() {
    // The text is passed as an argument, never as the format, so a percent sign in a stored value
    // is printed as it is.
    for (const ConfigFault &fault : check_config())
        ATA_LOG(2, "FAILED: setting %s", config_fault_line(fault).c_str());
}
