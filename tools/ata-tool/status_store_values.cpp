// The store's published values of the module and the SMS server keys, in an operator's terms.
#include <cctype>
#include <cstdint>

#include "platform/config_store.h"
#include "status_report.h"

namespace {

constexpr int CSQ_UNKNOWN = 99;
constexpr int CSQ_MAX = 31;

std::string trimmed(const std::string &text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])) != 0) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])) != 0) --last;
    return text.substr(first, last - first);
}

// A whole decimal number from `min` to `max`, nothing else.
std::optional<int> decimal(const std::string &text, int min, int max) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool stored_empty(const char *key) {
    const char *value = getsyscfg(key);
    return value == nullptr || trimmed(value).empty();
}

}  // namespace

// The "+CSQ" received signal strength: 0 is -113 dBm or less, 31 is -51 dBm or more, in
// steps of 2 dBm; 99 is not known.  The percentage is of the 0-31 range.
std::optional<SignalReport> signal_of(const std::string &gsm_signal) {
    const std::string text = trimmed(gsm_signal);
    const std::optional<int> csq = decimal(text, 0, CSQ_UNKNOWN);
    if (!csq || (*csq > CSQ_MAX && *csq != CSQ_UNKNOWN)) return std::nullopt;
    SignalReport signal;
    signal.csq = static_cast<int>(*csq);
    if (signal.csq != CSQ_UNKNOWN) {
        signal.dbm = -113 + 2 * signal.csq;
        signal.percent = (signal.csq * 100 + CSQ_MAX / 2) / CSQ_MAX;
    }
    return signal;
}

std::string model_of(const std::string &gsm_module) {
    return trimmed(gsm_module);
}

std::optional<std::string> sms_off_reason() {
    const char *sender = getsyscfg("SMS_SENDER");
    if (sender == nullptr || trimmed(sender) != "1") return "SMS_SENDER is not 1";
    for (const char *key : {"SMS_SERVER", "SMS_PORT", "SMS_CLI_ID", "SMS_CLI_PASSWD"})
        if (stored_empty(key)) return std::string(key) + " is not set";
    const char *port = getsyscfg("SMS_PORT");
    if (!decimal(trimmed(port), 1, UINT16_MAX)) return "SMS_PORT is no port";
    return std::nullopt;
}

std::optional<std::string> group_off_reason() {
    const char *mode = getsyscfg("GROUP_MODE");
    if (mode == nullptr || trimmed(mode).empty()) return "GROUP_MODE is not set";
    const std::string role = trimmed(mode);
    if (role != "SVR" && role != "CLI") return "GROUP_MODE is no mode (SVR or CLI)";
    if (role == "CLI" && stored_empty("GSM_NUMBER")) return "GSM_NUMBER is not set";
    return std::nullopt;
}
