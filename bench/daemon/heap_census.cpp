// The replaced allocator: glibc's own functions do the work; a table made with mmap (so that
// it allocates nothing itself) keeps each live block's size and owner.  One thread.
#include "heap_census.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/event_loop.h"

extern "C" {
// The replacements below must reach the allocator by these names; calling malloc from malloc would
// recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

// Size and owner share one 64-bit word, which keeps an entry at 16 bytes where pointers have 64
// bits.
struct Entry {
    uintptr_t block;  // 0: empty
    uint64_t size : 56;
    uint64_t owner : 8;
};

constexpr size_t TABLE_SLOTS = size_t{1} << 22;  // live blocks at most: far more than needed

struct Census {
    Entry *table = nullptr;
    bool running = false;
    HeapOwner owner = HEAP_REST;
    HeapCounts counts[2] = {};
    // Callback contexts already judged, and the owner before each running callback.
    struct Judged {
        void *context;
        HeapOwner owner;
    };
    Judged judged[1024] = {};
    size_t judged_count = 0;
    HeapOwner saved[16] = {};
    size_t depth = 0;
};

Census census;

size_t slot_of(uintptr_t block) {
    // The low four bits are dropped because they are zero in 16-byte aligned blocks. The shift by
    // 42 keeps the top 22 bits of the product, matching the 2^22 slots, so the two constants have
    // to change together. Block 0x10 gives 1 times the multiplier, whose top 22 bits are slot
    // 0x278DDE.
    return static_cast<size_t>((block >> 4) * 0x9E3779B97F4A7C15ull >> 42) & (TABLE_SLOTS - 1);
}

void note_made(void *block, size_t size) {
    if (!census.running || block == nullptr) return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    size_t slot = slot_of(key);
    // Linear probing ends at an empty slot or at the same address, so the table must never fill
    // up.
    while (census.table[slot].block != 0 && census.table[slot].block != key)
        slot = (slot + 1) & (TABLE_SLOTS - 1);
    census.table[slot] = Entry{key, size, census.owner};
    HeapCounts &counts = census.counts[census.owner];
    ++counts.allocations;
    ++counts.live_blocks;
    counts.live_bytes += static_cast<int64_t>(size);
}

// Forgets the block (backward-shift deletion keeps every probe run whole).
void note_freed(void *block) {
    if (!census.running || block == nullptr) return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    size_t slot = slot_of(key);
    while (census.table[slot].block != key) {
        if (census.table[slot].block == 0) return;  // made before the census
        slot = (slot + 1) & (TABLE_SLOTS - 1);
    }
    HeapCounts &counts = census.counts[census.table[slot].owner];
    ++counts.frees;
    --counts.live_blocks;
    counts.live_bytes -= static_cast<int64_t>(census.table[slot].size);
    size_t hole = slot;
    for (size_t next = (hole + 1) & (TABLE_SLOTS - 1); census.table[next].block != 0;
         next = (next + 1) & (TABLE_SLOTS - 1)) {
        const size_t home = slot_of(census.table[next].block);
        // True when the entry's home lies after the hole, up to its own slot, counted around the
        // table's end: a probe for it never crosses the hole, so it stays. With homes 5, 5, 7 in
        // slots 5, 6, 7, freeing slot 5 moves the entry of slot 6 down, leaves slot 7 alone and
        // clears slot 6.
        const bool between =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (between) continue;
        census.table[hole] = census.table[next];
        hole = next;
    }
    census.table[hole] = Entry{};
}

// The owner of the code a callback with `context` runs: the rest's when the context lies in
// one of the rest's live blocks.
HeapOwner owner_of_context(void *context) {
    for (size_t i = 0; i < census.judged_count; ++i)
        if (census.judged[i].context == context) return census.judged[i].owner;
    HeapOwner owner = HEAP_DAEMON;
    const auto at = reinterpret_cast<uintptr_t>(context);
    // Walks the whole table, since a context may point into the middle of a block and cannot be
    // looked up by hash. The verdict is remembered by address, so the walk is not repeated for the
    // first 1024 contexts. A null context counts as the daemon's.
    for (size_t slot = 0; context != nullptr && slot < TABLE_SLOTS; ++slot) {
        const Entry &entry = census.table[slot];
        if (entry.block != 0 && entry.owner == HEAP_REST && at >= entry.block &&
            at < entry.block + entry.size) {
            owner = HEAP_REST;
            break;
        }
    }
    if (census.judged_count < sizeof census.judged / sizeof census.judged[0])
        census.judged[census.judged_count++] = {context, owner};
    return owner;
}

}  // namespace

void heap_census_on_dispatch(void *, const LoopDispatch &dispatch, bool begin) {
    if (begin) {
        // Depth goes on counting past the 16 saved owners, so that begin and end stay paired;
        // levels beyond that are not stored.
        if (census.depth < sizeof census.saved / sizeof census.saved[0])
            census.saved[census.depth] = census.owner;
        ++census.depth;
        census.owner = owner_of_context(dispatch.context);
    } else if (census.depth > 0) {
        --census.depth;
        if (census.depth < sizeof census.saved / sizeof census.saved[0])
            census.owner = census.saved[census.depth];
    }
}

// Until this has run, and also if the mapping fails, the allocator functions pass calls through
// uncounted. The fresh mapping is zero-filled, which makes every slot empty. An observer that
// takes this one's place has to call heap_census_on_dispatch itself, as idle_observer does.
void heap_census_start() {
    if (census.table == nullptr) {
        void *table = mmap(nullptr, TABLE_SLOTS * sizeof(Entry), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (table == MAP_FAILED) return;
        census.table = static_cast<Entry *>(table);
    }
    census.running = true;
    loop_set_dispatch_observer(heap_census_on_dispatch, nullptr);
}

void heap_census_set_owner(HeapOwner owner) {
    census.owner = owner;
}

HeapOwner heap_census_owner() {
    return census.owner;
}

HeapCounts heap_census(HeapOwner owner) {
    return census.counts[owner];
}

extern "C" {

void *malloc(size_t size) {
    void *block = __libc_malloc(size);
    note_made(block, size);
    return block;
}

void *calloc(size_t count, size_t size) {
    void *block = __libc_calloc(count, size);
    // The product cannot have overflowed in a counted block: calloc returns null in that case, and
    // note_made ignores null.
    note_made(block, count * size);
    return block;
}

void free(void *block) {
    note_freed(block);
    __libc_free(block);
}

// A block that is re-sized is freed and made again, as the old block's owner's.
void *realloc(void *block, size_t size) {
    // The owner is looked up before the entry is removed, and the entry is removed only once the
    // resize has succeeded. Growing a block from 100 to 150 bytes adds one allocation, one free
    // and 50 live bytes, whoever calls. A null or unrecorded block goes to the current owner.
    HeapOwner owner = census.owner;
    if (census.running && block != nullptr) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(block);
        for (size_t slot = slot_of(key); census.table[slot].block != 0;
             slot = (slot + 1) & (TABLE_SLOTS - 1)) {
            if (census.table[slot].block == key) {
                owner = static_cast<HeapOwner>(census.table[slot].owner);
                break;
            }
        }
    }
    void *moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) return nullptr;  // the old block stays as it was
    note_freed(block);
    const HeapOwner current = census.owner;
    census.owner = owner;
    note_made(moved, size);
    census.owner = current;
    return moved;
}

void *memalign(size_t alignment, size_t size) {
    void *block = __libc_memalign(alignment, size);
    note_made(block, size);
    return block;
}

void *aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) {
    void *block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void *valloc(size_t size) {
    return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

void *pvalloc(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, and the rounded size is what gets counted: with 4096-byte pages,
    // 5000 becomes 8192.
    return memalign(page, (size + page - 1) / page * page);
}
}
