/*
 * Keeps a fixed table of borrowed channel pointers, through which other code finds a channel or
 * reaches them all. Registration fills a slot and unregistration clears it; lookups, state queries
 * and broadcasts read the same table. Slots are addressed by index, while searches by line compare
 * the channel's own line field. Clearing the table forgets the channels without freeing them, so
 * it has to come before the first registration.
 */
#include "core/coordinator.h"

#include "platform/log.h"

namespace {

// Everything the registry keeps.
struct ChannelRegistry {
    LineChannel *channels[MAX_CHANNELS];
};

ChannelRegistry registry{};

bool valid_index(int index) {
    return index >= 0 && index < MAX_CHANNELS;
}

}  // namespace

void coordinator_init() {
    registry = ChannelRegistry{};
}

int register_channel(int index, LineChannel *channel) {
    if (!valid_index(index)) return -1;
    LineChannel *&slot = registry.channels[index];
    // Registering the same channel again succeeds; a different one is refused until the slot is
    // cleared.
    if (slot != nullptr && slot != channel) return -1;
    slot = channel;
    return index;
}

int unregister_channel(int index) {
    if (!valid_index(index) || registry.channels[index] == nullptr) return -1;
    registry.channels[index] = nullptr;
    return 0;
}

LineChannel *get_channel_by_id(int index) {
    return valid_index(index) ? registry.channels[index] : nullptr;
}

// A result of 0 can mean either a channel that is not logged in or no channel on that line.
int get_login_state_by_line(int line) {
    for (LineChannel *channel : registry.channels) {
        if (channel != nullptr && channel->line == line) return channel->login;
    }
    return 0;
}

int has_login_line() {
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        const LineChannel *channel = registry.channels[i];
        if (channel != nullptr && channel->login != 0) {
            // The number logged is the slot index, not the channel's line field.
            ATA_LOG(4, "channel%d login", i);
            return 1;
        }
    }
    return 0;
}

// A handler may change the registry while a broadcast runs: each slot is read when it is
// reached.
void emit_event_to_all_leds(const char *name, const char *argument) {
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        LineChannel *channel = registry.channels[i];
        if (channel != nullptr && channel->led != nullptr) {
            ata_emit_event(channel->led, name, argument);
        }
    }
}

void emit_event_to_all_channels(int except_line, const char *name, const char *argument) {
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        LineChannel *channel = registry.channels[i];
        // The exclusion goes by line, so every channel sharing that line is passed over, whichever
        // slot it is in.
        if (channel != nullptr && channel->line != except_line) {
            ata_emit_event(&channel->sm, name, argument);
        }
    }
}

// Free slots count as idle, so an empty registry gives 1.
int all_lines_idle() {
    for (const LineChannel *channel : registry.channels) {
        if (channel != nullptr && channel->hook_state != 0) return 0;
    }
    return 1;
}
