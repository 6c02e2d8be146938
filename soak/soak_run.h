// The soak's run: the traffic and the faults drawn from the seed, the invariants checked at
// every moment the soak looks, the summary at the end.
#pragma once

#include <cstdio>

#include "soak_options.h"

// The soak's lines go to `out`.  0 when no invariant was violated, 1 otherwise, 2 when the
// run could not be set up.
int soak_run(const SoakOptions &options, FILE *out);
