/*
 * Hands out pieces from the front of larger heap blocks. A request is rounded to whole words and
 * checked against the limit, then offered to the blocks from the newest to the oldest; when none
 * has room, a new block goes to the head of the chain. Single pieces are never returned:
 * memblk_free ends them all together.
 */
#include "core/memblk.h"

#include <cstdint>
#include <cstdlib>

#include "core/heap.h"
#include "platform/log.h"

namespace {

size_t round_up_to_word(size_t size) {
    // A size too close to SIZE_MAX stays as it is, since adding 3 would wrap it to a tiny size
    // that passes the limit check.
    return size > SIZE_MAX - 3 ? size : (size + 3) & ~size_t{3};
}

// The smallest power of two above `size` + 8, at least 4096 bytes.
size_t new_block_size(size_t size) {
    // `size` is a multiple of 4 here, so a block above size + 8 has at least size + 12 bytes and
    // the counted header fits: 4084 gives 4096.
    size_t block = MEMBLK_MIN_BLOCK;
    while (block <= size + 8) block *= 2;
    return block;
}

size_t padding_for(const MemBlock *block, size_t alignment) {
    const size_t used = block->capacity - block->avail;
    // With alignment 8, 20 bytes used give 4 of padding; at 16 used the outer remainder turns 8
    // into 0.
    return (alignment - used % alignment) % alignment;
}

void *take(MemBlock *block, size_t padding, size_t size) {
    unsigned char *piece = memblk_data(block) + (block->capacity - block->avail) + padding;
    block->avail -= static_cast<uint32_t>(padding + size);
    return piece;
}

MemBlock *add_block(MemBlock **chain, size_t size) {
    const size_t block_size = new_block_size(size);
    const size_t capacity = block_size - MEMBLK_HEADER_BYTES;
    auto *block = static_cast<MemBlock *>(core_heap_alloc(MEMBLK_HEADER_STORAGE + capacity));
    if (block == nullptr) return nullptr;
    block->next = *chain;
    block->capacity = static_cast<uint32_t>(capacity);
    block->avail = static_cast<uint32_t>(capacity);
    *chain = block;
    return block;
}

}  // namespace

unsigned char *memblk_data(MemBlock *block) {
    return reinterpret_cast<unsigned char *>(block) + MEMBLK_HEADER_STORAGE;
}

void *memblk_alloc_aligned(MemBlock **chain, size_t size, size_t alignment) {
    size = round_up_to_word(size);
    if (size > MEMBLK_MAX_REQUEST) {
        ATA_LOG(4, "requested block size exceeds the maximun limit(%d): %zu",
                static_cast<int>(MEMBLK_MAX_REQUEST), size);
        std::abort();
    }
    if (chain == nullptr) return nullptr;
    if (alignment < 4) alignment = 4;
    if (alignment > alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
    for (MemBlock *block = *chain; block != nullptr; block = block->next) {
        const size_t padding = padding_for(block, alignment);
        if (block->avail >= padding + size) return take(block, padding, size);
    }
    MemBlock *block = add_block(chain, size);
    return block != nullptr ? take(block, 0, size) : nullptr;
}

void *memblk_alloc(MemBlock **chain, size_t size) {
    return memblk_alloc_aligned(chain, size, 4);
}

void memblk_free(MemBlock **chain) {
    if (chain == nullptr) return;
    MemBlock *block = *chain;
    while (block != nullptr) {
        MemBlock *next = block->next;
        core_heap_free(block);
        block = next;
    }
    *chain = nullptr;
}
