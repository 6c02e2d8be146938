/*
 * Exercises a linked list of pointers whose nodes come from the list's own chain of memory blocks.
 * A removed node goes to a spare chain and is used again before new memory is taken, so a list
 * that has reached its largest size needs no more heap. Elements are either plain pointers that
 * belong to the caller or objects made through a type descriptor, and the list releases neither
 * kind when it lets go of its nodes. Most tests compare the whole content through one helper that
 * also checks the end pointer and the count. HeapWatch counts allocations and makes chosen ones
 * fail.
 */
#include "core/datalist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "heap_hook.h"

namespace {

// The list compares and returns addresses, so what matters is that these are five distinct
// objects; their letters only help the reader.
char a = 'a', b = 'b', c = 'c', d = 'd', x = 'x';

// The list's contents by iteration, with a check that `last` and `count` agree with it.
std::vector<void *> contents(const datalist *list) {
    std::vector<void *> items;
    const datanode *previous = nullptr;
    for (datanode *node = datalist_first(list); node != nullptr; node = datalist_next(node)) {
        items.push_back(datalist_itdata(node));
        previous = node;
    }
    // After the walk, previous is the node reached last, or null for an empty list. A `last` left
    // behind by a faulty insert or removal would show here even if the order is right.
    EXPECT_EQ(datalist_last(list), previous);
    EXPECT_EQ(datalist_size(list), static_cast<int>(items.size()));
    return items;
}

class DatalistTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list = create_datalist();
        ASSERT_NE(list, nullptr);
        datalist_init(list);
    }
    // Releases the list record as well as its nodes. Elements made by a test are not released
    // here, so a test that makes them frees them itself.
    void TearDown() override { type_free(&datalist_typeinfo, list); }
    void append_all(std::initializer_list<char *> items) {
        for (char *item : items) ASSERT_EQ(datalist_append(list, item), 0);
    }
    datalist *list = nullptr;
};

using Items = std::vector<void *>;

TEST_F(DatalistTest, CreatedListIsEmpty) {
    EXPECT_EQ(datalist_size(list), 0);
    EXPECT_EQ(list->refs, 0);
    EXPECT_EQ(datalist_first(list), nullptr);
    EXPECT_EQ(datalist_last(list), nullptr);
    EXPECT_EQ(list->blocks, nullptr);
}

TEST_F(DatalistTest, RemovedNodeIsReusedWithoutNewArenaMemory) {
    append_all({&a, &b, &c});
    // The address is kept to recognise the node later. It stays valid after the removal, because
    // the node's memory remains in the list's block.
    datanode *node_of_b = datalist_next(datalist_first(list));
    EXPECT_EQ(datalist_remove_data(list, &b), 0);
    EXPECT_EQ(contents(list), (Items{&a, &c}));
    const uint32_t avail = list->blocks->avail;
    HeapWatch heap;
    append_all({&d});
    EXPECT_EQ(list->blocks->avail, avail);
    EXPECT_EQ(heap.calls(), 0);
    // The append took the very node that held b, now at the end of the list. That also empties the
    // spare chain, as only one node had been removed.
    EXPECT_EQ(datalist_last(list), node_of_b);
    EXPECT_EQ(list->spare, nullptr);
    EXPECT_EQ(contents(list), (Items{&a, &c, &d}));
}

TEST_F(DatalistTest, RemovingTheLastMakesItsPredecessorLast) {
    append_all({&a, &b, &c});
    EXPECT_EQ(datalist_remove_data(list, &c), 0);
    // Nodes have no link backwards, so the predecessor must be found while walking. If `last`
    // still named the removed node, the next append would be lost from the list.
    EXPECT_EQ(datalist_itdata(datalist_last(list)), &b);
    append_all({&d});
    EXPECT_EQ(contents(list), (Items{&a, &b, &d}));
}

TEST_F(DatalistTest, RemovingTheOnlyNodeEmptiesTheList) {
    append_all({&a});
    EXPECT_EQ(datalist_remove_data(list, &a), 0);
    EXPECT_EQ(datalist_first(list), nullptr);
    EXPECT_EQ(datalist_last(list), nullptr);
    EXPECT_EQ(datalist_size(list), 0);
    // Appending to a list that has become empty must set the first node again, not only link
    // behind the old last one.
    append_all({&b});
    EXPECT_EQ(contents(list), (Items{&b}));
}

TEST_F(DatalistTest, RemoveDataTakesTheFirstEqualPointerOnly) {
    append_all({&a, &b, &a});
    char copy_of_a = 'a';
    // A local variable with the same letter has another address and is not found; the call returns
    // -1 and changes nothing.
    EXPECT_EQ(datalist_remove_data(list, &copy_of_a), -1);  // equal content, other pointer
    EXPECT_EQ(datalist_remove_data(list, &x), -1);
    EXPECT_EQ(contents(list), (Items{&a, &b, &a}));
    // The first of the two equal pointers goes, which leaves b, a and not a, b.
    EXPECT_EQ(datalist_remove_data(list, &a), 0);
    EXPECT_EQ(contents(list), (Items{&b, &a}));
}

TEST_F(DatalistTest, InsertAtZeroOnAnEmptyListMakesFirstAndLast) {
    EXPECT_EQ(datalist_insert(list, 0, &a), 0);
    EXPECT_EQ(datalist_first(list), datalist_last(list));
    EXPECT_EQ(contents(list), (Items{&a}));
}

// One insertion into the list a, b, c: the position, the result and the whole content afterwards.
struct InsertCase {
    int index;
    int result;
    Items expected;
};

// GoogleTest finds this by argument lookup and shows the index for a failed case; without it the
// struct's raw bytes would be printed.
void PrintTo(const InsertCase &t, std::ostream *os) {
    *os << "index " << t.index;
}

class DatalistInsertTest : public DatalistTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(DatalistInsertTest, InsertPutsTheNodeAtItsPosition) {
    const InsertCase &t = GetParam();
    append_all({&a, &b, &c});
    EXPECT_EQ(datalist_insert(list, t.index, &x), t.result);
    EXPECT_EQ(contents(list), t.expected);
    // An insertion at the end has to move `last` to the new node, and one further forward has to
    // leave it alone. Either mistake shows up in this append.
    append_all({&d});  // `last` is right: the next append goes to the end
    EXPECT_EQ(datalist_itdata(datalist_last(list)), &d);
}

// Position 3 equals the size and appends, and so does 99, since a position past the end means the
// end. Only a negative one is refused.
INSTANTIATE_TEST_SUITE_P(
    Positions, DatalistInsertTest,
    ::testing::Values(InsertCase{0, 0, {&x, &a, &b, &c}}, InsertCase{1, 0, {&a, &x, &b, &c}},
                      InsertCase{2, 0, {&a, &b, &x, &c}}, InsertCase{3, 0, {&a, &b, &c, &x}},
                      InsertCase{99, 0, {&a, &b, &c, &x}}, InsertCase{-1, -1, {&a, &b, &c}}));

struct RemoveCase {
    int index;
    int result;
    Items expected;
};

void PrintTo(const RemoveCase &t, std::ostream *os) {
    *os << "index " << t.index;
}

class DatalistRemoveTest : public DatalistTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(DatalistRemoveTest, RemoveTakesTheNodeAtItsPosition) {
    const RemoveCase &t = GetParam();
    append_all({&a, &b, &c});
    EXPECT_EQ(datalist_remove(list, t.index), t.result);
    EXPECT_EQ(contents(list), t.expected);
}

// Unlike insertion, removal needs a node at the position: 3 equals the size here and is refused,
// as is -1.
INSTANTIATE_TEST_SUITE_P(Positions, DatalistRemoveTest,
                         ::testing::Values(RemoveCase{0, 0, {&b, &c}}, RemoveCase{1, 0, {&a, &c}},
                                           RemoveCase{2, 0, {&a, &b}},
                                           RemoveCase{3, -1, {&a, &b, &c}},
                                           RemoveCase{-1, -1, {&a, &b, &c}}));

TEST_F(DatalistTest, GetdataReadsByPosition) {
    append_all({&a, &b, &c});
    void *out = nullptr;
    EXPECT_EQ(datalist_getdata(list, 1, &out), 0);
    EXPECT_EQ(out, &b);
    for (int index : {-1, 3}) {
        // Set to a known pointer before each failing read, to show that the call leaves the output
        // untouched.
        out = &x;
        EXPECT_EQ(datalist_getdata(list, index, &out), -1);
        EXPECT_EQ(out, &x);
    }
}

// A queue that reaches its largest size never allocates again.
TEST_F(DatalistTest, SteadyStateNeverAllocates) {
    static char items[8];
    // Fills the list to eight nodes and empties it again, so that eight spare nodes wait before
    // the heap is watched.
    for (char &item : items) datalist_append(list, &item);
    for (int i = 0; i < 8; ++i) datalist_remove(list, 0);
    HeapWatch heap;
    const uint32_t avail = list->blocks->avail;
    for (int round = 0; round < 1000; ++round) {
        datalist_append(list, &items[round % 8]);
        // The size reaches 8 in round 7 and drops to 7; from then on each round goes 7, 8, 7. The
        // eight nodes made above are therefore enough for all 1000 rounds.
        if (datalist_size(list) == 8) datalist_remove(list, 0);
    }
    EXPECT_EQ(heap.calls(), 0);
    EXPECT_EQ(list->blocks->avail, avail);
}

TEST_F(DatalistTest, ManyNodesSpanBlocksAndStayAligned) {
    static int values[1000];
    for (int &value : values) ASSERT_EQ(datalist_append(list, &value), 0);
    // Even at 12 bytes a node, 1000 nodes need 12000 bytes, more than one block of the smallest
    // size holds, so a second block must be linked.
    EXPECT_NE(list->blocks->next, nullptr);
    int i = 0;
    for (datanode *node = datalist_first(list); node != nullptr; node = datalist_next(node)) {
        // Checked for nodes in all blocks, as alignment could also be lost at the start of a new
        // one.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(datanode), 0u);
        EXPECT_EQ(datalist_itdata(node), &values[i++]);
    }
    EXPECT_EQ(i, 1000);
}

TEST_F(DatalistTest, AllocmemComesFromTheArenaAlignedForPointers) {
    append_all({&a});
    const uint32_t avail = list->blocks->avail;
    auto *piece = static_cast<void **>(datalist_allocmem(list, 3 * sizeof(void *)));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % alignof(void *), 0u);
    // At least the requested bytes are gone from the same block the nodes use; padding for the
    // alignment may add some.
    EXPECT_GE(avail - list->blocks->avail, 3 * sizeof(void *));
    // Writes the last of the three pointers, so a piece that is too short is caught by a sanitizer
    // build.
    piece[2] = &b;
}

TEST_F(DatalistTest, ExtraReferencesDelayTheRelease) {
    append_all({&a, &b});
    EXPECT_EQ(datalist_ref(list), list);
    datalist_ref(list);
    datalist_free(list);
    datalist_free(list);
    // The count holds extra references only: two calls raise it to 2 and two frees bring it back
    // to 0 with the content intact. The next free is the one that gives up the blocks.
    EXPECT_EQ(list->refs, 0);
    EXPECT_EQ(contents(list), (Items{&a, &b}));
    datalist_free(list);
    // The record itself is still there to be read: datalist_free gives up the blocks, not the
    // list's own memory.
    EXPECT_EQ(list->blocks, nullptr);
    EXPECT_EQ(contents(list), Items{});  // no node of the released arena stays reachable
    append_all({&c});                    // the list can be used again
    EXPECT_EQ(contents(list), (Items{&c}));
}

TEST_F(DatalistTest, HeapExhaustionChangesNothing) {
    HeapWatch heap;
    // With a limit of 0 even the smallest allocation fails. The list has no block yet, so no call
    // can be served from memory it already holds.
    heap.fail_from(0);
    EXPECT_EQ(create_datalist(), nullptr);
    EXPECT_EQ(datalist_append(list, &a), -1);
    EXPECT_EQ(datalist_insert(list, 0, &a), -1);
    EXPECT_EQ(datalist_append_type(list, &int_typeinfo), nullptr);
    EXPECT_EQ(datalist_insert_type(list, 0, &int_typeinfo, nullptr), nullptr);
    EXPECT_EQ(datalist_allocmem(list, 16), nullptr);
    EXPECT_EQ(contents(list), Items{});
    EXPECT_EQ(list->blocks, nullptr);
}

// The element is created, then no node can be had: the element is released again (the
// sanitizer build reports it otherwise).
TEST_F(DatalistTest, TypedInsertReleasesTheElementWhenNoNodeCanBeHad) {
    HeapWatch heap;
    // Only requests of a whole block or more fail. The small integer element can still be had, but
    // the block for its node cannot.
    heap.fail_from(MEMBLK_MIN_BLOCK);
    EXPECT_EQ(datalist_append_type(list, &int_typeinfo), nullptr);
    EXPECT_EQ(datalist_insert_type(list, 0, &int_typeinfo, nullptr), nullptr);
    // Two allocations for each of the two calls: the element, which succeeds, and the block, which
    // does not.
    EXPECT_EQ(heap.calls(), 4);
    EXPECT_EQ(contents(list), Items{});
}

TEST_F(DatalistTest, TypedNodesHoldNewElements) {
    append_all({&a});
    auto *first = static_cast<int32_t *>(datalist_append_type(list, &int_typeinfo));
    ASSERT_NE(first, nullptr);
    // The descriptor hands out an integer that starts at 0.
    EXPECT_EQ(*first, 0);
    *first = 42;
    auto *second = static_cast<int32_t *>(datalist_insert_type(list, 0, &int_typeinfo, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(contents(list), (Items{second, &a, first}));
    EXPECT_EQ(datalist_first(list)->type, &int_typeinfo);
    // A node remembers the descriptor its element was made with; for a plain pointer that is null.
    EXPECT_EQ(datalist_next(datalist_first(list))->type, nullptr);
    EXPECT_EQ(datalist_insert_type(list, -1, &int_typeinfo, nullptr), nullptr);
    EXPECT_EQ(datalist_remove_data(list, first), 0);  // removal leaves the element alone
    EXPECT_EQ(*first, 42);
    type_free(&int_typeinfo, first);
    // The second element is still in the list when it is freed. That works because releasing the
    // list drops its nodes without looking at the elements.
    type_free(&int_typeinfo, second);
}

TEST_F(DatalistTest, CopyAppendsPlainPointersAndCopiesOfTypedElements) {
    append_all({&a});
    datalist *source = create_datalist();
    ASSERT_NE(source, nullptr);
    datalist_init(source);
    datalist_append(source, &b);
    auto *number = static_cast<int32_t *>(datalist_append_type(source, &int_typeinfo));
    *number = 42;
    datalist_append(source, &c);

    // The result is the size of the target afterwards, 1 + 3 = 4, not the number of elements
    // copied.
    EXPECT_EQ(datalist_copy(list, source), 4);
    const Items items = contents(list);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], &a);
    EXPECT_EQ(items[1], &b);
    // The typed element is a new object with the same value, so the copy and the original are
    // freed separately below.
    EXPECT_NE(items[2], number);
    EXPECT_EQ(*static_cast<int32_t *>(items[2]), 42);
    EXPECT_EQ(items[3], &c);
    EXPECT_EQ(contents(source).size(), 3u);

    type_free(&int_typeinfo, items[2]);
    type_free(&int_typeinfo, number);
    type_free(&datalist_typeinfo, source);
}

TEST_F(DatalistTest, CopyOntoItselfDoublesOnce) {
    append_all({&a, &b});
    // The copy must stop at the node that was last when it began. Following the nodes it appends
    // itself, it would never reach an end.
    EXPECT_EQ(datalist_copy(list, list), 4);
    EXPECT_EQ(contents(list), (Items{&a, &b, &a, &b}));
}

// Always fails, to stop a copy in the middle. The release function only counts, so the test can
// tell whether the half-made element was given back.
int refuse_copy(void *, const void *) {
    return -1;
}
int release_count = 0;
void count_release(void *) {
    ++release_count;
}
const typeinfo refusing_typeinfo = {"refusing", 8, nullptr, count_release, refuse_copy};

TEST_F(DatalistTest, CopyStopsAtTheFirstFailureWithoutKeepingTheFailedElement) {
    datalist *source = create_datalist();
    datalist_init(source);
    datalist_append(source, &a);
    void *element = datalist_append_type(source, &refusing_typeinfo);
    datalist_append(source, &b);
    release_count = 0;
    // The plain pointer a is copied, the second element refuses, and b behind it is never reached.
    // What was copied before the failure stays in the list.
    EXPECT_EQ(datalist_copy(list, source), -1);
    EXPECT_EQ(contents(list), (Items{&a}));
    // The one release is that of the new element whose copy failed. The source's own element is
    // freed only after this check.
    EXPECT_EQ(release_count, 1);
    type_free(&refusing_typeinfo, element);
    type_free(&datalist_typeinfo, source);
}

// On the board (4-byte pointers) a node is three words and a list record six: the list
// descriptor counts 24 bytes there.
static_assert(sizeof(void *) != 4 || (sizeof(datanode) == 12 && sizeof(datalist) == 24));

TEST_F(DatalistTest, ListsAsElementsOfLists) {
    EXPECT_STREQ(datalist_typeinfo.name, "datalist");
    EXPECT_EQ(datalist_typeinfo.size, static_cast<int>(sizeof(datalist)));
    EXPECT_NE(datalist_typeinfo.init, nullptr);
    EXPECT_NE(datalist_typeinfo.free, nullptr);
    EXPECT_NE(datalist_typeinfo.copy, nullptr);
    // The descriptor's own initialisation makes the inner list ready, so no datalist_init follows.
    auto *inner = static_cast<datalist *>(datalist_append_type(list, &datalist_typeinfo));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(datalist_size(inner), 0);
    datalist_append(inner, &a);
    datalist_append(inner, &b);

    auto *clone = static_cast<datalist *>(type_clone(&datalist_typeinfo, inner));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(contents(clone), (Items{&a, &b}));
    // The clone has blocks of its own; with shared ones, releasing either list would take the
    // nodes of the other.
    EXPECT_NE(clone->blocks, inner->blocks);

    // A zeroed record on the stack is a valid empty list. It is later given up with datalist_free,
    // since type_free would also try to free the record itself.
    datalist outer_copy{};
    EXPECT_EQ(datalist_copy(&outer_copy, list), 1);
    auto *inner_copy = static_cast<datalist *>(datalist_itdata(datalist_first(&outer_copy)));
    // Copying the outer list clones the inner one through its descriptor instead of sharing the
    // pointer.
    EXPECT_NE(inner_copy, inner);
    EXPECT_EQ(contents(inner_copy), (Items{&a, &b}));

    // Each inner list is released by hand, because the outer lists give up their nodes only. The
    // original is still an element of the fixture's list at that point.
    type_free(&datalist_typeinfo, inner_copy);
    datalist_free(&outer_copy);
    type_free(&datalist_typeinfo, clone);
    type_free(&datalist_typeinfo, inner);
}

}  // namespace
