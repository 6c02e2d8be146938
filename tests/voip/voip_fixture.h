// Fresh VoIP agent link for one test: a temporary root on virtual time, an empty registry, no
// GSM module, no links; and stand-in channels, records of the channel with their agent link
// and a state machine that records every event it is given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/fxo_record.h"
#include "support/temp_root.h"

struct RecordedEvent {
    int line;
    std::string event;
    std::string argument;  // "(null)" for a null argument
    bool operator==(const RecordedEvent &) const = default;
};

std::ostream &operator<<(std::ostream &out, const RecordedEvent &event);

class VoipFixture : public ::testing::Test {
  protected:
    VoipFixture();
    ~VoipFixture() override;

    // A stand-in channel of `line`: its agent link made by callback_create, registered in the
    // channel registry when `registered`.
    FxoChannel *stand_in(int line = 0, bool registered = true);
    // The events the stand-ins received, in order (taken: the next call gives the new ones).
    std::vector<RecordedEvent> take_events();
    // The AT commands waiting in the GSM module's queue (a module is made for line 0's
    // stand-in by with_gsm_module).
    void with_gsm_module(FxoChannel *channel);
    std::vector<std::string> queued_at_commands() const;
    // The pause each of them asks for, in the same order.
    std::vector<int> queued_at_pauses() const;

    TempRoot root;

  private:
    static void reset();
    std::vector<FxoChannel *> channels_;
};
