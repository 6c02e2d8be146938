// Mute requests to the agent, the board's gain and reboot programs, and caller-number texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "channel/admission.h"
#include "media/inband_dtmf.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "voip/agent_link.h"

namespace {

void start_program(const char *fixed_path, const char *const argv[]) {
    // The rooted path lives in this local string so that the pointer handed to spawn_program stays
    // valid for the whole call.
    const std::string path = root_path(fixed_path);
    spawn_program(path.c_str(), argv);
}

}  // namespace

void mg_mute(FxoChannel *channel, int mute) {
    if (mute == channel->mute_request) return;
    // Stored before the in-band test, so the request is remembered even when no message goes out,
    // and repeating it returns early above.
    channel->mute_request = mute;
    if (inband_dtmf() == 1) return;
    char message[16];
    std::snprintf(message, sizeof message, "dtmf%s", mute != 0 ? "mute" : "unmute");
    // The length leaves out the closing NUL: "dtmfmute" goes out as 8 bytes, "dtmfunmute" as 10.
    unix_write(channel, message, static_cast<int>(std::strlen(message)));
}

void set_gain(const char *model) {
    char argument[GAIN_MODEL_MAX + 1];
    // A null model becomes an empty argument, and a longer one is cut to GAIN_MODEL_MAX
    // characters.
    std::snprintf(argument, sizeof argument, "%s", model != nullptr ? model : "");
    const char *const argv[] = {"set_gain", argument, nullptr};
    start_program("/usr/bin/set_gain", argv);
}

void dev_reboot() {
    const char *const argv[] = {"reboot", nullptr};
    start_program("/sbin/reboot", argv);
}

// Splits "number,name" at the comma and stops at ')' or the end of the text: "123,Bob)" gives
// "123" and "Bob".
int parse_cid(const char *text, char (&number)[CID_FIELD_SIZE], char (&name)[CID_FIELD_SIZE]) {
    std::memset(number, 0, sizeof number);
    std::memset(name, 0, sizeof name);
    int field = 0;
    size_t out = 0;
    for (const char *c = text; *c != '\0' && *c != ')';) {
        if (*c == ',') {
            ++field;
            out = 0;
            ++c;
            // Without this check a text ending in a comma would have its NUL copied and the scan
            // would run past the end.
            if (*c == '\0' || *c == ')') break;
        }
        char(&target)[CID_FIELD_SIZE] = field == 0 ? number : name;
        // Excess characters are dropped; the last byte keeps the zero from memset, so both fields
        // stay terminated.
        if (out < CID_FIELD_SIZE - 1) target[out++] = *c;
        ++c;
    }
    return 0;
}
