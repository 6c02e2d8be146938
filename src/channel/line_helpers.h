// Small steps that the channel's operations and call states share.
#pragma once

#include "channel/fxo_record.h"

// Sends `text` whole to the channel's agent: unix_write's result.
int send_to_agent(FxoChannel *channel, const char *text);
// Tells the line's group client of the channel's hook state at once (when it has one).
void tell_group_client(FxoChannel *channel);
