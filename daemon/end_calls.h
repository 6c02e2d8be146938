// The calls in progress when the daemon is asked to end.
#pragma once

// Ends every call on both sides before the process exits: each channel that is not idle,
// off hook or rung by a GSM caller goes on hook towards its agent ("hu") and to idle, and the
// module hangs up ("ATH", written at once).  Nothing waits for an answer, so a stop takes no
// longer with a call than without.  The number of channels that had a call.
int ata_end_calls();
