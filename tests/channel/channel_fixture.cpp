/*
 * Builds channels against the simulators and captures the events they receive. Recording swaps the
 * channel's state for one whose handlers append to a list shared by all channels, which
 * take_events empties.
 */
#include "channel_fixture.h"

#include <filesystem>
#include <ostream>

#include "platform/event_loop.h"

namespace {

std::vector<ChannelEvent> recorded;

int record(FxoChannel *, const char *event, const char *argument) {
    // A null argument is kept as the text "(null)", so it stays distinct from an empty one.
    recorded.push_back({event, argument != nullptr ? argument : "(null)"});
    return 0;
}

const EventBinding<FxoChannel> recording_state[] = {
    {"DTMFKeyPress", record}, {"StarKeyPress", record}, {"PoundKeyPress", record},
    {"IPPINFO_IDLE", record}, {"IPPINFO_CNT", record},  {nullptr, nullptr},
};

}  // namespace

std::ostream &operator<<(std::ostream &out, const ChannelEvent &event) {
    return out << "{" << event.event << ", \"" << event.argument << "\"}";
}

ChannelFixture::ChannelFixture(int lines) : dsp(lines), agent(lines) {
    // The list outlives each fixture, so events left by an earlier test are discarded here.
    recorded.clear();
}

FxoChannel *ChannelFixture::create(int line) {
    FxoChannel *channel = fxo_create(line);
    // Delivers the creation messages first; otherwise they would turn up in a test's first
    // agent_texts.
    loop_advance(0);
    agent_texts(line);
    return channel;
}

void ChannelFixture::record_events(FxoChannel *channel) {
    ata_load_state(channel, "RECORDING STATE", recording_state, -1, 1, nullptr);
}

std::vector<ChannelEvent> ChannelFixture::take_events() {
    std::vector<ChannelEvent> events;
    events.swap(recorded);
    return events;
}

std::vector<std::string> ChannelFixture::agent_texts(int line) {
    return agent.take_texts(line);
}
