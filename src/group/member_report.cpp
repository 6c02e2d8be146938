#include "group/member_report.h"

#include <strings.h>

#include <cstring>
#include <optional>

#include "group/group_state.h"
#include "platform/chars.h"
#include "platform/config_number.h"

const char *last_attribute(const UiMessage *msg, const char *prefix) {
    const size_t prefix_len = std::strlen(prefix);
    const char *found = nullptr;
    for (const UiAttribute &attr : msg->attributes) {
        if (attr.name[0] != '\0' && strncasecmp(attr.name, prefix, prefix_len) == 0)
            found = attr.value;
    }
    return found;
}

bool is_discovery_answer(const UiMessage *msg) {
    for (const UiAttribute &attr : msg->attributes) {
        if (strcasecmp(attr.name, "action") == 0) return true;
    }
    return false;
}

bool member_number_ok(const char *number) {
    // The bound stops the scan at 21 characters, enough to know the text is too long; a leading
    // "+" counts towards the 20.
    const size_t length = strnlen(number, GROUP_NUMBER_MAX + 1);
    if (length > GROUP_NUMBER_MAX) return false;
    const char *digits = number[0] == '+' ? number + 1 : number;
    if (*digits == '\0') return false;
    for (; *digits != '\0'; ++digits)
        if (!char_is_digit(*digits)) return false;
    return true;
}

bool member_state_value(const char *text, int32_t *state) {
    const char *at = text;
    while (char_is_space(*at)) ++at;
    if (*at == '-' || *at == '+') ++at;
    // Turns away "", "-" and "+x" before the parser sees them; *state is written only on success.
    if (!char_is_digit(*at)) return false;
    std::optional<int64_t> value =
        parse_config_number(text, 10, INT32_MIN, INT32_MAX, "group member state");
    if (!value) return false;
    *state = static_cast<int32_t>(*value);
    return true;
}
