// The operator list ("+COPS: (2,"long","short","code"),(1,...),,(0-4),(0-2)") and the current
// operator ("+COPS: 0,0,"long"").
#include <cstdio>
#include <cstring>

#include "gsm/at_fields.h"
#include "gsm/at_log.h"
#include "gsm/at_parser.h"
#include "gsm/gsm.h"
#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/status_keys.h"

namespace {

constexpr size_t OPERATOR_TEXT_MAX = 127;
constexpr int STAT_AVAILABLE = 1;
constexpr int STAT_CURRENT = 2;

struct OperatorGroup {
    // -1 when the group does not begin with a readable number, which makes it unusable.
    int stat;
    char long_name[OPERATOR_TEXT_MAX + 1];
    char code[OPERATOR_TEXT_MAX + 1];
};

bool all_digits(const char *text) {
    // Empty text counts as no number, so an empty code cannot end up in the select command.
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (!char_is_digit(*text)) return false;
    return true;
}

// "GSM_OPER%d" or "GSM_OPER_CODE%d" with `count`.
void store_numbered(const char *key_prefix, int count, const char *value) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", key_prefix, count);
    set_status_key(key, value);
}

// A listed operator that is the configured one is selected by its numeric code.
void select_if_preferred(const OperatorGroup &group) {
    const char *preferred = getsyscfg("GSM_OPERATOR");
    // Only an available operator (1) is selected; the current one (2) is in use already and needs
    // no command.
    if (group.stat != STAT_AVAILABLE || preferred == nullptr) return;
    if (std::strcmp(preferred, group.code) != 0) return;
    // The code is placed between quotes in the command; with digits only, it cannot close them
    // early.
    if (!all_digits(group.code)) {
        ATA_LOG(2, "FAILED: GSM_OPERATOR is not an operator code, no operator selected");
        return;
    }
    char command[OPERATOR_TEXT_MAX + 32];
    std::snprintf(command, sizeof command, "AT+COPS=4,2,\"%s\"", group.code);
    gsm_push_cmd2(command, 1000, "AT+COPS");
}

// LIST_END lets the count be stored, also when the scan stops at a part that is no operator.
// CUT_SHORT marks a group that breaks off before its code.
enum class ScanEnd { LIST_END, CUT_SHORT };

// Reads the groups from `scan` on, storing the usable ones; `*count` counts them.
ScanEnd scan_groups(const char *scan, int *count) {
    OperatorGroup group{};
    // For (2,"Alpha","Al","00101") this reads stat 2 and the name Alpha, steps over "Al" by its
    // two commas and reads the code 00101. The closing (0-4),(0-2) holds no quoted text, so
    // at_quoted finds no name there and the scan ends.
    while (const char *open = std::strchr(scan, '(')) {
        const char *comma = std::strchr(open, ',');
        if (comma == nullptr) return ScanEnd::LIST_END;
        if (!at_number(open + 1, &group.stat)) group.stat = -1;
        const char *after_name = at_quoted(comma, group.long_name, sizeof group.long_name);
        if (after_name == nullptr) return ScanEnd::LIST_END;
        const bool usable = group.stat == STAT_AVAILABLE || group.stat == STAT_CURRENT;
        if (usable) {
            // Counts usable groups only, so the keys are numbered without gaps: if the first group
            // has stat 3 and the second stat 1, the second becomes GSM_OPER1.
            ++*count;
            store_numbered("GSM_OPER", *count, group.long_name);
            if (group.stat == STAT_CURRENT) set_status_key("GSM_CUR_OPER", group.long_name);
        }
        const char *first = std::strchr(after_name, ',');
        const char *second = first != nullptr ? std::strchr(first + 1, ',') : nullptr;
        if (second == nullptr) return ScanEnd::CUT_SHORT;
        scan = at_quoted(second, group.code, sizeof group.code);
        if (scan == nullptr) return ScanEnd::LIST_END;
        // Uses the number given to the name above, so GSM_OPER1 and GSM_OPER_CODE1 describe the
        // same operator.
        if (usable) store_numbered("GSM_OPER_CODE", *count, group.code);
        select_if_preferred(group);
    }
    return ScanEnd::LIST_END;
}

}  // namespace

void handle_cops(const char *line) {
    int count = 0;
    // A list cut short leaves the earlier GSM_OPER_C in place, although the names read so far are
    // stored already. A line without any group stores "0".
    if (scan_groups(line, &count) == ScanEnd::CUT_SHORT) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    set_status_key("GSM_OPER_C", text);
}

void handle_cops2(const char *line) {
    char name[OPERATOR_TEXT_MAX + 1];
    // An answer without a quoted name keeps the operator stored before.
    if (at_quoted(line, name, sizeof name) == nullptr) return;
    set_status_key("GSM_CUR_OPER", name);
    // Only the log gets the escaped form; the status key above holds the name as received.
    char shown[at_escaped_size(OPERATOR_TEXT_MAX)];
    ATA_LOG(4, "currenr operator is %s", at_escape(name, shown, sizeof shown));
}
