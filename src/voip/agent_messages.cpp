// Handling one inbound text of the agent.
#include <cstdio>
#include <cstring>

#include "channel/fxo_record.h"
#include "core/strings.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "voip/agent_inbound.h"
#include "voip/agent_link.h"
#include "voip/ipp_callback.h"

// Codes are compared as prefixes, so a new code that begins with an existing one must stand before
// it or it is never reached. The null code ends the loop in process_ipp_info and must stay last.
const IppCommand COMMAND[] = {
    {"dl", 2, "IPPINFO_DL_TONE"},
    {"wt", 2, "IPPINFO_WT_TONE"},
    {"bz", 2, "IPPINFO_BZ_TONE"},
    {"rg", 2, "IPPINFO_RG"},
    {"ss", 2, "IPPINFO_SS"},
    {"hd", 2, "IPPINFO_HD"},
    {"hu", 2, "IPPINFO_HU"},
    {"ci", 2, "IPPINFO_CI"},
    {"fw", 2, "GateWayFW"},
    {"SCRI", 4, "IPPINFO_SCRI"},
    {"callstate", 9, "IPPINFO_CSTATE"},
    {"idle", 4, IPPINFO_IDLE_EVENT},
    {"FAIL", 4, "IPPINFO_RSIP"},
    {"music", 5, "IPPINFO_MUSIC"},
    {"CONNECTED", 9, "IPPINFO_CNT"},
    {"dial", 4, "IPPINFO_DIAL"},
    {nullptr, 0, nullptr},
};

namespace {

// The texts handled here rather than by the state machine, tried in this order after
// COMMAND.
struct AgentPrefix {
    const char *prefix;
    void (*handle)(FxoChannel *channel, const char *text);
};

// The two registration texts carry nothing that is used; these adapters only fit the handlers to
// the table's signature.
void handle_svrd(FxoChannel *channel, const char *) {
    handle_SVRD_info(channel);
}

void handle_rsip(FxoChannel *channel, const char *) {
    handle_RSIP_info(channel, 1);
}

constexpr AgentPrefix AGENT_PREFIXES[] = {
    {"SVRD", handle_svrd},
    {"RSIP", handle_rsip},
    {AGENT_DTMF_PREFIX, handle_agent_dtmf},
    {"PDIAL", handle_agent_pdial},
    {"MSG", handle_agent_msg},
    {"display", handle_agent_display},
};

bool begins_with(const char *text, const char *prefix, size_t length) {
    return std::strncmp(text, prefix, length) == 0;
}

// The text as the log shows it: while a password is being entered, the key of a "DTMF" line
// shows as "*" (in `masked`).
const char *text_for_log(const FxoChannel *channel, const char *text,
                         char (&masked)[AGENT_DATAGRAM_SIZE + 1]) {
    // The 4 is the length of "DTMF". Outside password entry the text is logged unchanged and
    // nothing is copied.
    if (!fxo_password_entry(channel) || !begins_with(text, AGENT_DTMF_PREFIX, 4)) return text;
    std::snprintf(masked, sizeof masked, "%s", text);
    const size_t length = std::strlen(masked);
    // Everything from the key position on is hidden, so "DTMF 12" is logged as "DTMF **". Only the
    // copy is changed; the handler still gets the real key.
    for (size_t i = AGENT_DTMF_KEY_INDEX; i < length; ++i) masked[i] = '*';
    return masked;
}

}  // namespace

void process_ipp_info(FxoChannel *channel, char *text) {
    text = chop(text);
    char masked[AGENT_DATAGRAM_SIZE + 1];
    ATA_LOG(4, "channel %d: %s", channel->line, log_text(text_for_log(channel, text, masked)).text);
    for (const IppCommand *command = COMMAND; command->code != nullptr; ++command) {
        if (begins_with(text, command->code, static_cast<size_t>(command->length))) {
            ata_emit_event(channel, command->event, text + command->length);
            return;
        }
    }
    for (const AgentPrefix &entry : AGENT_PREFIXES) {
        if (begins_with(text, entry.prefix, std::strlen(entry.prefix))) {
            entry.handle(channel, text);
            return;
        }
    }
}
