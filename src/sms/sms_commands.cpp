#include "sms/sms_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/status_keys.h"
#include "sms/sms_receive.h"
#include "sms/sms_send.h"

namespace {

constexpr int INFO_REPLY_SIZE = 256;
// What the reply shows for a value the store does not hold.
constexpr const char *ABSENT_VALUE = "unknown";

// The password of a command text: everything after the word and its separator.
constexpr size_t RESET_PASSWORD_AT = 6;
// Six letters and one separator: in "REBOOT 1234" the password starts at index 7. The separator
// itself is not checked.
constexpr size_t REBOOT_PASSWORD_AT = 7;

TimerHandle reboot_timer = nullptr;

std::string value_of(const char *key) {
    const char *value = getsyscfg(key);
    return value != nullptr ? value : ABSENT_VALUE;
}

// A status value of the daemon's own: the one it holds while the store has not taken it.
std::string status_value_of(const char *key) {
    const char *value = status_key_value(key);
    return value != nullptr ? value : ABSENT_VALUE;
}

// The administrator's password, or empty when none is set: an empty one counts as none.
std::string admin_password() {
    const char *value = getsyscfg("ADMIN_PASSWORD");
    return value != nullptr ? value : "";
}

// The length test keeps the pointer inside the text: a bare "RESET" has 5 characters, so it yields
// an empty password, which cannot equal the non-empty expected one.
bool password_matches(const char *text, size_t password_at) {
    const std::string expected = admin_password();
    if (expected.empty()) return false;
    const char *given = std::strlen(text) > password_at ? text + password_at : "";
    return expected == given;
}

void reboot_now(void *) {
    const SmsPeers &peers = sms_peers();
    if (peers.dev_reboot != nullptr) peers.dev_reboot();
}

void append(char *reply, const char *format, ...) ATA_PRINTF_FORMAT(2, 3);

void append(char *reply, const char *format, ...) {
    // The reply stays terminated within its 256 octets, so at least one octet is left. With 250
    // used, 6 remain: 5 characters and the terminator; the rest is cut.
    const size_t used = std::strlen(reply);
    va_list args;
    va_start(args, format);
    std::vsnprintf(reply + used, INFO_REPLY_SIZE - used, format, args);
    va_end(args);
}

}  // namespace

void sms_info_reply(const char *sender) {
    char reply[INFO_REPLY_SIZE] = "";
    append(reply, "%s\n ", value_of("@version").c_str());
    append(reply, "LAN=%s\n ", value_of("@eth0_ip").c_str());
    append(reply, "PC=%s\n ", value_of("@eth1_ip").c_str());
    const char *endpoint = getsyscfg("ENDPOINT_TYPE");
    if (endpoint != nullptr && std::strcmp(endpoint, "SIP") == 0) {
        append(reply, "PROTOCAL=SIP\n NUM=%s\n ", value_of("SIP_PHONE_NUMBER").c_str());
    } else {
        append(reply, "PROTOCAL=H323\n NUM=%s\n ", value_of("H323_PHONE_NUM").c_str());
    }
    append(reply, "STATUS=%s\n ", status_value_of("STATUS_LINE0").c_str());
    send_sms_pdu(sender, reply);
}

void sms_reset_command(const char *text) {
    if (!password_matches(text, RESET_PASSWORD_AT)) return;
    ATA_LOG(4, "reseting...");
    syscfg_reset();
    // The timer is created once and kept, so a repeated RESET starts the same timer again instead
    // of adding a second reboot.
    if (reboot_timer == nullptr) {
        reboot_timer = create_timer(SMS_RESET_REBOOT_DELAY_MS, nullptr, reboot_now);
    }
    if (reboot_timer != nullptr) start_timer(reboot_timer, 1);
}

void sms_reboot_command(const char *text) {
    if (!password_matches(text, REBOOT_PASSWORD_AT)) return;
    ATA_LOG(4, "rebooting...");
    reboot_now(nullptr);
}

void sms_commands_reset_for_tests() {
    if (reboot_timer != nullptr) destroy_timer(reboot_timer);
    reboot_timer = nullptr;
}
