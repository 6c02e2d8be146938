#include "soak_world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "channel/call_states.h"
#include "channel/fxo_channel.h"
#include "core/coordinator.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "platform/status_keys.h"
#include "sim/sim_transcript.h"

namespace {

const FxoChannel *line0() {
    LineChannel *registered = get_channel_by_id(0);
    return registered != nullptr ? fxo_of(registered) : nullptr;
}

const char *text_or(const char *text, const char *absent) {
    return text != nullptr ? text : absent;
}

const char *sim_call_name(SimCall call) {
    switch (call) {
        case SimCall::NONE:
            return "none";
        case SimCall::INCOMING:
            return "incoming";
        case SimCall::OUTGOING:
            return "outgoing";
        case SimCall::ACTIVE:
            return "active";
    }
    return "?";
}

}  // namespace

void SoakWorld::violation(const std::string &what) {
    report.violation(now(), what);
    if (!verbose) return;
    // The last of the module's traffic and of the agent's, in the order of the loop's clock.
    constexpr size_t SHOWN = 60;
    std::vector<std::pair<uint64_t, std::string>> lines;
    const auto &entries = board.sim().modem.transcript().entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool recent = i + SHOWN >= entries.size();
        if (!recent && entries[i].direction != SimTranscript::Direction::NOTE) continue;
        const char *side = entries[i].direction == SimTranscript::Direction::TO_SIMULATOR ? "ata>"
                           : entries[i].direction == SimTranscript::Direction::FROM_SIMULATOR
                               ? "gsm>"
                               : "   ";
        lines.emplace_back(entries[i].ms, std::string(side) + " " + sim_escape(entries[i].bytes));
    }
    const auto &messages = board.sim().agent.messages();
    for (size_t i = messages.size() > SHOWN ? messages.size() - SHOWN : 0; i < messages.size(); ++i)
        lines.emplace_back(messages[i].time_ms,
                           "agent" + std::to_string(messages[i].line) + "< " + messages[i].text);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[ms, line] : lines)
        report.detail("    %s %s\n", soak_time(ms).c_str(), line.c_str());
}

bool SoakWorld::can_expect() const {
    const FxoChannel *channel = line0();
    return !fault_active && recovered && now() >= disturbed_until && gsm_login_state() == 1 &&
           channel != nullptr && channel->login == 1;
}

bool SoakWorld::line_quiet() const {
    return daemon_quiet() && board.sim().modem.state.call == SimCall::NONE;
}

bool SoakWorld::line_quiet_but_module_call() const {
    return daemon_quiet() && board.sim().modem.state.call != SimCall::NONE;
}

bool SoakWorld::daemon_quiet() const {
    const FxoChannel *channel = line0();
    if (channel == nullptr) return true;
    const char *module = text_or(gsm_state_name(), "");
    const bool module_free =
        std::strcmp(module, "GSM IDLE STATE") == 0 || std::strcmp(module, "GSM INIT STATE") == 0;
    return std::strcmp(text_or(channel->sm.state_name, ""), FXO_IDLE_STATE_NAME) == 0 &&
           channel->hook_state == 0 && channel->voip_offhook == 0 && module_free;
}

bool SoakWorld::line_in_state(const char *name) const {
    const FxoChannel *channel = line0();
    return channel != nullptr && std::strcmp(text_or(channel->sm.state_name, ""), name) == 0;
}

std::string SoakWorld::describe() const {
    const FxoChannel *channel = line0();
    std::string text = "line 0 ";
    if (channel != nullptr) {
        text += std::string("\"") + text_or(channel->sm.state_name, "?") + "\" hook " +
                std::to_string(channel->hook_state) + " voip_offhook " +
                std::to_string(channel->voip_offhook);
    }
    if (channel != nullptr) text += " login " + std::to_string(channel->login);
    const char *status = getsyscfg("GSM_STATUS");
    text += std::string(", store GSM_STATUS ") + text_or(status, "(absent)") + " held " +
            std::to_string(status_keys_pending());
    text += std::string(", module \"") + text_or(gsm_state_name(), "?") + "\" login " +
            std::to_string(gsm_login_state()) + " queue " + std::to_string(gsm_queue_length()) +
            ", simulated call " + sim_call_name(board.sim().modem.state.call);
    return text;
}
