// One channel of line 0 for the fuzz targets of the agent link and the control pipe: the
// real record and call states, its agent link bound under a temporary root, an agent socket
// that takes what it is sent, no DSP, no GSM module.  The log and the trace lines are quiet.
#pragma once

#include "channel/fxo_record.h"

FxoChannel *fuzz_channel();
// Empties the agent's socket, so that the channel's sends never find it full.
void fuzz_drain_agent();
