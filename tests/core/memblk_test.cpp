/*
 * Exercises a chain of memory blocks from which small pieces are cut one after another and given
 * back only all together. A request is rounded up to a multiple of four, goes to the first block
 * with enough room, and otherwise puts a new block at the front of the chain. The tests compute
 * the expected address and remaining bytes from the block header. They also cover aligned
 * requests, a heap that gives nothing, and the size limit, beyond which the process aborts instead
 * of returning null.
 */
#include "core/memblk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "heap_hook.h"
#include "platform/log.h"
#include "support/emulation.h"

namespace {

class MemblkTest : public ::testing::Test {
  protected:
    void TearDown() override { memblk_free(&chain); }
    // Pieces are cut from the front, so capacity minus avail is the number of bytes used and the
    // offset of the next piece. Needs a chain with at least one block.
    unsigned char *next_piece() { return memblk_data(chain) + (chain->capacity - chain->avail); }
    MemBlock *chain = nullptr;
};

struct RoundingCase {
    size_t request;
    size_t handed_out;
};

void PrintTo(const RoundingCase &c, std::ostream *os) {
    *os << "request " << c.request;
}

class MemblkRoundingTest : public MemblkTest, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(MemblkRoundingTest, RequestsAreRaisedToMultiplesOfFour) {
    const RoundingCase c = GetParam();
    // Makes the first block, because next_piece cannot read an empty chain.
    ASSERT_NE(memblk_alloc(&chain, 4), nullptr);
    unsigned char *expected = next_piece();
    const uint32_t avail = chain->avail;
    auto *piece = static_cast<unsigned char *>(memblk_alloc(&chain, c.request));
    // Holds for a request of 0 too: it returns the address of the next free byte and uses up
    // nothing, so the following piece gets the same address.
    EXPECT_EQ(piece, expected);
    EXPECT_EQ(avail - chain->avail, c.handed_out);
    EXPECT_EQ(next_piece(), piece + c.handed_out);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 4, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemblkRoundingTest,
                         ::testing::Values(RoundingCase{0, 0}, RoundingCase{1, 4},
                                           RoundingCase{4, 4}, RoundingCase{10, 12},
                                           RoundingCase{12, 12}, RoundingCase{13, 16},
                                           RoundingCase{24, 24}));

struct BlockCase {
    size_t request;
    size_t block_size;
};

void PrintTo(const BlockCase &c, std::ostream *os) {
    *os << "request " << c.request;
}

class MemblkBlockSizeTest : public MemblkTest, public ::testing::WithParamInterface<BlockCase> {};

// The first request on an empty chain makes a block of the smallest power of two above the
// request + 8, at least 4096 bytes, offering its size minus 12.
TEST_P(MemblkBlockSizeTest, FirstRequestMakesABlockOfTheRightSize) {
    const BlockCase c = GetParam();
    auto *piece = static_cast<unsigned char *>(memblk_alloc(&chain, c.request));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->next, nullptr);
    EXPECT_EQ(memblk_block_size(chain), c.block_size);
    EXPECT_EQ(chain->capacity, c.block_size - 12);
    // Adding 3 and clearing the two lowest bits rounds up to a multiple of four: 4085 gives 4088,
    // while 4084 stays.
    EXPECT_EQ(chain->avail, c.block_size - 12 - ((c.request + 3) & ~size_t{3}));
    EXPECT_EQ(piece, memblk_data(chain));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % alignof(std::max_align_t), 0u);
    piece[c.request - 1] = 1;  // the whole piece is usable (the sanitizer watches)
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemblkBlockSizeTest,
                         ::testing::Values(BlockCase{1, 4096}, BlockCase{12, 4096},
                                           BlockCase{4084, 4096}, BlockCase{4085, 8192},
                                           BlockCase{4088, 8192}, BlockCase{8180, 8192},
                                           BlockCase{8184, 16384}, BlockCase{65528, 131072}));

TEST_F(MemblkTest, FirstFitWalksFromTheMostRecentBlock) {
    memblk_alloc(&chain, 4000);  // block A: 84 bytes left
    MemBlock *a = chain;
    memblk_alloc(&chain, 4084);  // A cannot hold it: block B in front, full
    MemBlock *b = chain;
    ASSERT_NE(a, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(b->avail, 0u);
    // The front block is full, so the walk goes on to the older one, whose 84 bytes leave 4. The
    // chain's order does not change when an older block serves a request.
    auto *piece = static_cast<unsigned char *>(memblk_alloc(&chain, 80));  // fits A only
    EXPECT_EQ(piece, memblk_data(a) + 4000);
    EXPECT_EQ(a->avail, 4u);
    EXPECT_EQ(chain, b);
    memblk_alloc(&chain, 8);  // fits nowhere: block C in front
    EXPECT_EQ(chain->next, b);
    EXPECT_EQ(chain->avail, 4084u - 8u);
}

TEST_F(MemblkTest, PiecesAreZeroFilled) {
    auto *piece = static_cast<unsigned char *>(memblk_alloc(&chain, 64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(piece[i], 0) << i;
}

TEST_F(MemblkTest, AlignedRequestSkipsPaddingOnlyWhenNeeded) {
    memblk_alloc(&chain, 12);
    const uint32_t avail = chain->avail;
    // Twelve bytes are used, and the block's data starts fully aligned. With 8-byte pointers the
    // next multiple is 16, which costs 4 bytes; with 4-byte pointers 12 is already right.
    const size_t padding = alignof(void *) == 8 ? 4 : 0;
    auto *piece = static_cast<unsigned char *>(memblk_alloc_aligned(&chain, 24, alignof(void *)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % alignof(void *), 0u);
    EXPECT_EQ(piece, memblk_data(chain) + 12 + padding);
    EXPECT_EQ(avail - chain->avail, 24 + padding);
    memblk_alloc_aligned(&chain, 24, alignof(void *));  // already aligned: no padding
    // The first aligned piece ends at offset 40 with 8-byte pointers, or 36 with 4-byte ones, so
    // the second needs only its 24 bytes.
    EXPECT_EQ(avail - chain->avail, 48 + padding);
}

TEST_F(MemblkTest, NoChainGivesNull) {
    // Null here is the missing place to keep the chain, not an empty chain, which would get its
    // first block.
    EXPECT_EQ(memblk_alloc(nullptr, 10), nullptr);
}

TEST_F(MemblkTest, FreeReleasesEveryBlockAndEmptiesTheChain) {
    // Each block has 84 bytes left after 4000, too few for the next request, so the chain grows to
    // five blocks.
    for (int i = 0; i < 5; ++i) memblk_alloc(&chain, 4000);
    memblk_free(&chain);
    EXPECT_EQ(chain, nullptr);
    memblk_free(&chain);  // an empty chain is fine
    memblk_free(nullptr);
}

TEST_F(MemblkTest, HeapExhaustionGivesNullAndLeavesTheChain) {
    memblk_alloc(&chain, 4000);
    MemBlock *before = chain;
    HeapWatch heap;
    heap.fail_from(0);
    // Only 84 bytes are left, so a new block is needed. Its failure must not link anything into
    // the chain.
    EXPECT_EQ(memblk_alloc(&chain, 200), nullptr);
    EXPECT_EQ(chain, before);
    EXPECT_EQ(chain->next, nullptr);
    EXPECT_NE(memblk_alloc(&chain, 80), nullptr);  // what fits still comes without the heap
    // The one call is the failed attempt above; the 80 bytes came from the existing block.
    EXPECT_EQ(heap.calls(), 1);
}

TEST_F(MemblkTest, LargestRequestIsAccepted) {
    EXPECT_NE(memblk_alloc(&chain, 65525), nullptr);  // raised to 65528
}

using MemblkDeathTest = MemblkTest;

TEST_F(MemblkDeathTest, OversizedRequestLogsAndAborts) {
    // The threadsafe style starts this program again, which the build host cannot do for an
    // emulated one: there the child is only forked.
    GTEST_FLAG_SET(death_test_style, running_emulated() ? "fast" : "threadsafe");
    // 65529 is rounded to 65532 before the check, which is why the message names that number. The
    // log threshold is set inside the statement, so that it holds in the child process that prints
    // the message.
    EXPECT_DEATH(
        {
            log_set_threshold(4);
            memblk_alloc(&chain, 65529);
        },
        "requested block size exceeds the maximun limit\\(65528\\): 65532");
    // The size check comes before the one for a missing chain: 10 bytes return null there, while
    // 70000 abort.
    EXPECT_DEATH(memblk_alloc(nullptr, 70000), "");
    EXPECT_EQ(chain, nullptr);
}

}  // namespace
