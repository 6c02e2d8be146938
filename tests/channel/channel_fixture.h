// Channels made by fxo_create against the simulated DSP control devices and VoIP agent, in a
// fresh process on virtual time.  A channel can be given a recording state whose every event
// is kept, to see what its input and the link deliver.
#pragma once

#include <string>
#include <vector>

#include "channel/fxo_channel.h"
#include "sim/sim_agent.h"
#include "sim/sim_dsp_control.h"
#include "support/fresh_process_state.h"

struct ChannelEvent {
    std::string event;
    std::string argument;  // "(null)" for none
    bool operator==(const ChannelEvent &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ChannelEvent &event);

class ChannelFixture : public FreshStateTest {
  protected:
    explicit ChannelFixture(int lines = 2);

    // fxo_create(line), its creation messages to the agent taken.
    FxoChannel *create(int line = 0);
    // The channel's events are kept from now on (the call states are replaced).
    void record_events(FxoChannel *channel);
    std::vector<ChannelEvent> take_events();
    // What the agent of `line` was sent since the last call.
    std::vector<std::string> agent_texts(int line = 0);

    SimDspControl dsp;
    SimAgent agent;
};
