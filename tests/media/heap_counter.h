// Counts the allocations of the test program (global operator new replaced in
// heap_counter.cpp).
#pragma once

#include <cstdint>

// Allocations made so far by the whole program.
uint64_t heap_allocations();
