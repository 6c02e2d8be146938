/*
 * Exercises creating, copying, cloning and freeing elements through a descriptor that holds a size
 * and optional hooks. One descriptor has all three hooks and an element that owns heap text;
 * another has none and shows the defaults, zero filling and byte copying. A shared counter records
 * how often the free hook ran, which tells a completed or partly copied element from one that was
 * never set up.
 */
#include "core/typeinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "heap_hook.h"

namespace {

// An element that holds a heap text, so that init, free and copy have work to do.
struct Label {
    // Owned by the element once init or copy has set it, and given back by `label_free`.
    char *text;
    int32_t weight;
};

int frees = 0;

// Leaves `weight` alone, so a later 0 there comes from the zero-filled memory. A missing argument
// and a failed `strdup` both report -1.
int label_init(void *element, const void *argument) {
    if (argument == nullptr) return -1;
    auto *label = static_cast<Label *>(element);
    label->text = strdup(static_cast<const char *>(argument));
    return label->text != nullptr ? 0 : -1;
}
// Also works on an element whose text was never set, as freeing a null pointer does nothing.
void label_free(void *element) {
    ++frees;
    std::free(static_cast<Label *>(element)->text);
}
int label_copy(void *destination, const void *source) {
    auto *to = static_cast<Label *>(destination);
    const auto *from = static_cast<const Label *>(source);
    if (from->weight < 0) {  // a copy that fails half-way, after taking memory
        // Leaves memory behind in a failed copy, so whoever called the hook has something to
        // release.
        to->text = strdup("partial");
        return -1;
    }
    to->text = strdup(from->text);
    to->weight = from->weight;
    return 1;
}

const typeinfo label_typeinfo = {"label", sizeof(Label), label_init, label_free, label_copy};
const typeinfo raw_typeinfo = {"raw", 16, nullptr, nullptr, nullptr};

class TypeinfoTest : public ::testing::Test {
  protected:
    // The counter outlives a test, so it is reset for each one.
    void SetUp() override { frees = 0; }
};

TEST_F(TypeinfoTest, IntDescriptor) {
    EXPECT_STREQ(int_typeinfo.name, "int");
    EXPECT_EQ(int_typeinfo.size, 4);
    EXPECT_EQ(int_typeinfo.init, nullptr);
    EXPECT_EQ(int_typeinfo.free, nullptr);
    EXPECT_EQ(int_typeinfo.copy, nullptr);
}

TEST_F(TypeinfoTest, CreateWithoutInitGivesZeroFilledElement) {
    auto *raw = static_cast<unsigned char *>(type_create(&raw_typeinfo));
    ASSERT_NE(raw, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(raw[i], 0) << i;
    type_free(&raw_typeinfo, raw);
}

TEST_F(TypeinfoTest, CreateHandsTheArgumentToInit) {
    auto *label = static_cast<Label *>(type_create(&label_typeinfo, "front door"));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, "front door");
    EXPECT_EQ(label->weight, 0);
    type_free(&label_typeinfo, label);
    EXPECT_EQ(frees, 1);
}

TEST_F(TypeinfoTest, NegativeInitCancelsTheCreation) {
    EXPECT_EQ(type_create(&label_typeinfo, nullptr), nullptr);
    EXPECT_EQ(frees, 0);  // a creation that never completed is not released through `free`
}

TEST_F(TypeinfoTest, CopyUsesTheDescriptorOrCopiesTheBytes) {
    // The cast is allowed because `from` is just read: its literal text never reaches
    // `label_free`.
    Label from{const_cast<char *>("porch"), 3};
    Label to{};
    // The 1 is the hook's own result. Without a hook, as below, the result is the number of bytes
    // copied, 16.
    EXPECT_EQ(type_copy(&label_typeinfo, &to, &from), 1);
    EXPECT_STREQ(to.text, "porch");
    EXPECT_NE(to.text, from.text);
    // `to` is a local variable, so just its text is freed and not the element.
    std::free(to.text);

    unsigned char bytes[16], copy[16] = {};
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xF0 + i);
    EXPECT_EQ(type_copy(&raw_typeinfo, copy, bytes), 16);
    EXPECT_EQ(std::memcmp(copy, bytes, 16), 0);
}

TEST_F(TypeinfoTest, CloneMakesAnIndependentElement) {
    Label from{const_cast<char *>("hall"), 9};
    auto *clone = static_cast<Label *>(type_clone(&label_typeinfo, &from));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->text, "hall");
    EXPECT_EQ(clone->weight, 9);
    type_free(&label_typeinfo, clone);
}

TEST_F(TypeinfoTest, FailedCloneReleasesWhatThePartialCopyTook) {
    Label from{const_cast<char *>("hall"), -1};
    EXPECT_EQ(type_clone(&label_typeinfo, &from), nullptr);
    // The one call of the free hook releases "partial"; the clone cannot simply drop its memory
    // when the copy fails.
    EXPECT_EQ(frees, 1);
}

TEST_F(TypeinfoTest, HeapExhaustionGivesNull) {
    HeapWatch heap;
    heap.fail_from(0);
    EXPECT_EQ(type_create(&raw_typeinfo), nullptr);
    EXPECT_EQ(type_create(&label_typeinfo, "x"), nullptr);
    // The source must supply the 16 bytes of the descriptor's size, which this literal does.
    EXPECT_EQ(type_clone(&raw_typeinfo, "0123456789abcdef"), nullptr);
    EXPECT_EQ(frees, 0);
}

}  // namespace
