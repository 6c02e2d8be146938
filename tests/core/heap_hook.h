// Test helper: counts the core's heap allocations and makes chosen ones fail.
#pragma once

#include <cstddef>

#include "core/heap.h"

class HeapWatch {
  public:
    HeapWatch() {
        calls_ = 0;
        fail_from_size_ = static_cast<size_t>(-1);
        core_heap_set_failure_hook(&HeapWatch::hook);
    }
    ~HeapWatch() { core_heap_set_failure_hook(nullptr); }
    HeapWatch(const HeapWatch &) = delete;
    HeapWatch &operator=(const HeapWatch &) = delete;

    // Allocations seen so far.
    int calls() const { return calls_; }
    // Allocations of `size` bytes or more fail from now on (0: every allocation fails).
    void fail_from(size_t size) { fail_from_size_ = size; }
    void fail_none() { fail_from_size_ = static_cast<size_t>(-1); }

  private:
    static bool hook(size_t size) {
        ++calls_;
        return size >= fail_from_size_;
    }
    static inline int calls_ = 0;
    static inline size_t fail_from_size_ = 0;
};
