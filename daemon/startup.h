// The start-up of `ata`: every subsystem brought up in a fixed order before the event loop
// runs, one channel per configured telephone line.
#pragma once

// At most this many lines: the channel registry's slots.
constexpr int ATA_MAX_LINES = 8;
constexpr int ATA_DEFAULT_LINES = 4;

// The number of lines to create: TELPORT (base 0), 4 when absent; above 8 the first 8 lines
// (the settings' check logs that).
int configured_lines();

// Creates the channels of lines 0 to configured_lines() - 1 in ascending order; a line whose
// channel cannot be created is left out.  Always 0.
int create_channels();

// Plugs the daemon's own functions into the subsystems that call upwards.
void connect_subsystems();

// The start-up after app_init, up to the event loop: 0, or -1 after a fatal failure (no GPIO
// device, or no channels), logged.
int ata_start();

// Everything the daemon leaves on the file system that must go when it ends (its agent
// socket files).
void ata_clean_up();

// Releases everything the start-up made, from the top down (channels before the agent links
// they use, the subsystems that hold timers while the loop still exists), so that ata_start
// can run again in the same process: a host that restarts the daemon in its own process, as
// the service manager restarts the program.  The loop, the store and the log stay.
void ata_release();
