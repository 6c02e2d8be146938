/*
 * Lets hook changes reach a line's group client without delay.
 */
#include "channel/line_helpers.h"
#include "group/group_client.h"

void tell_group_client(FxoChannel *channel) {
    if (channel->group_client != nullptr) keepAlive(channel->group_client);
}
