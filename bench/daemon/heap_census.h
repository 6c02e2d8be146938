// Every heap block of the benchmark program, counted by owner: the daemon's code, or the rest
// (the simulated board and the benchmark itself).  malloc and its kin are replaced in
// heap_census.cpp; each block is noted with the owner of the moment it was made, and is
// counted as that owner's until it is freed.
//
// The owner of the moment: what heap_census_set_owner last set, except inside a callback of
// the event loop, whose owner is found from its context: a context that lies in a block of
// the rest (the board's objects are made before the daemon starts) runs the rest's code,
// any other context (a channel, the module, a null context) the daemon's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event_loop.h"

enum HeapOwner : uint8_t { HEAP_REST = 0, HEAP_DAEMON = 1 };

struct HeapCounts {
    uint64_t allocations;  // blocks made (a realloc frees one and makes one)
    uint64_t frees;
    int64_t live_blocks;
    int64_t live_bytes;  // bytes asked for
};

// Starts the census (no block made before it is counted) and watches the loop's callbacks.
void heap_census_start();
void heap_census_set_owner(HeapOwner owner);
// The loop's dispatch observer that heap_census_start installs; an observer of its own that
// replaces it calls this first.
void heap_census_on_dispatch(void *context, const LoopDispatch &dispatch, bool begin);
HeapOwner heap_census_owner();
HeapCounts heap_census(HeapOwner owner);

// Sets the owner for a scope and puts the previous one back.
class HeapOwnerScope {
  public:
    explicit HeapOwnerScope(HeapOwner owner) : saved_(heap_census_owner()) {
        heap_census_set_owner(owner);
    }
    ~HeapOwnerScope() { heap_census_set_owner(saved_); }
    HeapOwnerScope(const HeapOwnerScope &) = delete;
    HeapOwnerScope &operator=(const HeapOwnerScope &) = delete;

  private:
    HeapOwner saved_;
};
