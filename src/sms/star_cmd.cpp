/*
 * Matches the dialled text against a small table and has the DSP read out an address from the
 * configuration store. Each row pairs a dialled code with a store key and a prompt language, and
 * the uplink key is resolved only when the read-out is requested.
 */
#include "sms/star_cmd.h"

#include <cstdio>
#include <cstring>

#include "platform/config_store.h"
#include "platform/log.h"

namespace {

struct StarCommand {
    const char *dialled;
    const char *key;
    const char *language;
};

constexpr StarCommand STAR_COMMANDS[] = {
    {"*00", STAR_CMD_UPLINK_KEY, "zh_CN"},
    {"*01", STAR_CMD_UPLINK_KEY, "en_US"},
    {"*02", "@eth1_ip", "zh_CN"},
};

// The address of the uplink: the PPP link's when it has one, else the LAN port's.
const char *uplink_address() {
    if (const char *ppp = getsyscfg("@ppp0_ip")) return ppp;
    const char *device = getsyscfg("LAN_PORT_DEV");
    if (device == nullptr) return nullptr;
    return get_syscfg("@%s_ip", device);
}

}  // namespace

int get_ip_addr(AudioDev *audio, const char *key, const char *language) {
    // The uplink key acts as a marker: "@eth0_ip" itself is read only when there is no PPP address
    // and LAN_PORT_DEV names eth0.
    const char *value =
        std::strcmp(key, STAR_CMD_UPLINK_KEY) == 0 ? uplink_address() : getsyscfg(key);
    char text[STAR_CMD_ADDRESS_MAX + 1];
    std::snprintf(text, sizeof text, "%.*s", STAR_CMD_ADDRESS_MAX, value != nullptr ? value : "0");
    // Set before the play call, which is given no language of its own.
    std::snprintf(audio->lang, sizeof audio->lang, "%s", language);
    return dsp_play_digit(audio, text);
}

int handle_star_cmd(AudioDev *audio, const char *digits) {
    for (const StarCommand &command : STAR_COMMANDS) {
        if (std::strcmp(digits, command.dialled) != 0) continue;
        ATA_LOG(4, "star command %s", command.dialled);
        get_ip_addr(audio, command.key, command.language);
        return STAR_CMD_DONE;
    }
    return STAR_CMD_NONE;
}
