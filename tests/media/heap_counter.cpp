/*
 * Routes the replaced global operator new and delete, single and array forms, through malloc and
 * free. Each allocation adds one to a running total that deletes never lower.
 */
#include "heap_counter.h"

#include <cstdlib>
#include <new>

namespace {

uint64_t allocations = 0;

void *allocate(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would be taken for a failure below.
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

uint64_t heap_allocations() {
    return allocations;
}

void *operator new(std::size_t size) {
    return allocate(size);
}
void *operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void *block) noexcept {
    std::free(block);
}
void operator delete[](void *block) noexcept {
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept {
    std::free(block);
}
