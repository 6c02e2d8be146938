// Heap memory of the core's containers: arena blocks, list records and typed elements.
// Always zero-filled.  Tests can make allocations fail to reach the exhaustion paths.
#pragma once

#include <cstddef>

// Zero-filled memory of `size` bytes (at least 1 byte is taken), or null when the heap is
// exhausted.  Released with core_heap_free.
void *core_heap_alloc(size_t size);
void core_heap_free(void *memory);

// ---- For tests -------------------------------------------------------------------------
// While a hook is set, every allocation first asks it; an answer of true makes that
// allocation fail.  Null removes the hook.
using HeapFailureHook = bool (*)(size_t size);
void core_heap_set_failure_hook(HeapFailureHook hook);
