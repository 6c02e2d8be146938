#include "channel/line_helpers.h"

void tell_group_client(FxoChannel *) {}
