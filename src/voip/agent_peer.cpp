#include "voip/agent_peer.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "channel/fxo_record.h"
#include "platform/config_store.h"
#include "platform/file_owner.h"
#include "platform/log.h"
#include "platform/log_burst.h"
#include "platform/log_text.h"
#include "voip/ipp_callback.h"
#include "voip/voip_state.h"

namespace {

constexpr const char *AGENT_USER_KEY = "AGENT_USER";

}  // namespace

uid_t agent_user() {
    const char *name = getsyscfg(AGENT_USER_KEY);
    if (name == nullptr || *name == '\0') return 0;
    if (const std::optional<uid_t> user = user_named(name)) return *user;
    if (log_burst_first(voip_state().agent_user_burst, name, std::strlen(name), 2, AGENT_USER_KEY))
        ATA_LOG(2,
                "FAILED: %s \"%s\" is no user: only sockets of root and of the daemon's user are "
                "believed",
                AGENT_USER_KEY, log_text(name).text);
    return 0;
}

AgentPeer check_agent_peer(const IppCallback *record) {
    struct stat info {};
    // A path that cannot be looked at cannot be sent to either.
    if (lstat(record->peer.sun_path, &info) != 0) return AgentPeer::ABSENT;
    // The setting is read only for a file that root or the daemon's user does not own.
    if (owner_trusted(info.st_uid) || info.st_uid == agent_user()) return AgentPeer::TRUSTED;
    const uint32_t owner = static_cast<uint32_t>(info.st_uid);
    const int line = record->channel != nullptr ? record->channel->line : -1;
    const uint64_t seen[2] = {static_cast<uint64_t>(line), owner};
    if (log_burst_first(voip_state().stranger_peer_burst, seen, sizeof seen, 2,
                        "agent socket of another user"))
        ATA_LOG(2, "FAILED: channel %d: %s belongs to user %u, not to the agent: refused", line,
                record->peer.sun_path, static_cast<unsigned>(owner));
    return AgentPeer::STRANGER;
}
