// The block arena that lists take their nodes from.  A chain is a pointer to its most
// recently added block; blocks are released only all together.
//
// Word sizes.  The accounting is the 32-bit board's on every host:
//  - a request is raised to the next multiple of 4 bytes;
//  - a block of N bytes offers N - 12 bytes (`capacity`): its header counts 12 bytes, the
//    three 32-bit words of the board;
//  - a new block is the smallest power of two above the request + 8, at least 4096 bytes, so
//    the first request on an empty chain makes a 4096-byte block and a request of 4088 bytes
//    an 8192-byte one;
//  - MEMBLK_MAX_REQUEST (65528) is the largest request; a larger one aborts the process.
// The real header (a pointer and two 32-bit counters) is stored in front of the data area in
// MEMBLK_HEADER_STORAGE bytes, a multiple of alignof(std::max_align_t), so the data area
// starts max-aligned on both word sizes; the heap allocation of a block is that storage plus
// its capacity (16 + 4084 bytes for a 4096-byte block on the board and on a 64-bit host).
// Pieces are handed out from the front of the data area; memblk_alloc keeps them aligned to
// 4 bytes, the board's word.  memblk_alloc_aligned first skips padding up to the asked
// alignment and counts it as handed out: list nodes are three pointers (12 bytes on the board,
// 24 on a 64-bit host), so on a 64-bit host a node after a piece that ends 4 bytes off an
// 8-byte boundary costs 4 bytes of padding; on the board nothing is ever skipped.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemBlock {
    MemBlock *next;     // the next (older) block of the chain, or null
    uint32_t capacity;  // bytes of the data area: the block size minus 12
    uint32_t avail;     // bytes of the data area not yet handed out
};

constexpr size_t MEMBLK_HEADER_BYTES = 12;
constexpr size_t MEMBLK_MIN_BLOCK = 4096;
constexpr size_t MEMBLK_MAX_REQUEST = 65528;
constexpr size_t MEMBLK_HEADER_STORAGE = (sizeof(MemBlock) + alignof(std::max_align_t) - 1) /
                                         alignof(std::max_align_t) * alignof(std::max_align_t);

// `size` bytes (raised to a multiple of 4) from the chain, zero-filled (no piece is handed out
// twice); null when `chain` is null or the heap is exhausted.
void *memblk_alloc(MemBlock **chain, size_t size);
// As memblk_alloc, with the piece aligned to `alignment` (a power of two, at most
// alignof(std::max_align_t)).
void *memblk_alloc_aligned(MemBlock **chain, size_t size, size_t alignment);
// Releases every block of the chain and leaves it empty.
void memblk_free(MemBlock **chain);

// The size a block counts (its capacity + 12).
inline size_t memblk_block_size(const MemBlock *block) {
    return block->capacity + MEMBLK_HEADER_BYTES;
}
// The start of a block's data area.
unsigned char *memblk_data(MemBlock *block);
