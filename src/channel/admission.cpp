// Authentication modes, passwords and the disable keys.
#include "channel/admission.h"

#include <cstdio>
#include <cstring>

#include "channel/channel_state.h"
#include "platform/config_number.h"
#include "platform/config_store.h"

namespace {

// L%d_<direction>_AUTH_MODE of the line.
int auth_mode(const char *direction, int line) {
    const char *value = get_syscfg("L%d_%s_AUTH_MODE", line + 1, direction);
    if (value == nullptr) return AUTH_NONE;
    if (std::strcmp(value, "PASSWD") == 0) return AUTH_PASSWORD;
    if (std::strcmp(value, "TRUSTLIST") == 0) return AUTH_TRUST_LIST;
    if (std::strcmp(value, "PASSWD_TRUSTLIST") == 0) return AUTH_PASSWORD_OR_TRUST_LIST;
    return AUTH_NONE;
}

// The buffer is wiped before the value is checked, so a password removed from the configuration
// does not linger in it. An empty value counts as no password and gives null, which callers can
// test without looking at the text.
const char *password(const char *key, char (&buffer)[PASSWORD_BUFFER_SIZE]) {
    const char *value = getsyscfg(key);
    std::memset(buffer, 0, sizeof buffer);
    if (value == nullptr || *value == '\0') return nullptr;
    std::snprintf(buffer, sizeof buffer, "%s", value);
    return buffer;
}

int disabled(const char *key) {
    return static_cast<int>(config_number(key, 10, INT32_MIN, INT32_MAX, 0));
}

}  // namespace

int fw2voip_auth_mode(const FxoChannel *channel) {
    return auth_mode("FW2VOIP", channel->line);
}

int fw2pstn_auth_mode(const FxoChannel *channel) {
    return auth_mode("FW2PSTN", channel->line);
}

// This fills its own buffer, apart from that of voip_auth_passwd, so a call of one does not
// disturb the text the other returned.
const char *pstn_auth_passwd() {
    return password("L1_FW_TO_VOIP_PASSWD", channel_globals().pstn_password);
}

const char *voip_auth_passwd() {
    return password("L1_FW_TO_PSTN_PASSWD", channel_globals().voip_password);
}

int disable_out() {
    return disabled("L1_DISABLE_OUT");
}

int disable_in() {
    return disabled("L1_DISABLE_IN");
}
