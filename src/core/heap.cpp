/*
 * Takes zeroed memory from calloc, raising a zero size to one byte, unless a failure hook refuses
 * the request.
 */
#include "core/heap.h"

#include <cstdlib>

namespace {

HeapFailureHook failure_hook = nullptr;

}  // namespace

void *core_heap_alloc(size_t size) {
    if (failure_hook != nullptr && failure_hook(size)) return nullptr;
    return std::calloc(1, size != 0 ? size : 1);
}

void core_heap_free(void *memory) {
    std::free(memory);
}

void core_heap_set_failure_hook(HeapFailureHook hook) {
    failure_hook = hook;
}
