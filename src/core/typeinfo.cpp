/*
 * Creates, copies and releases heap elements through the optional callbacks of a type descriptor.
 * Creation and cloning share one allocation step, and a failure in either gives the memory back
 * and yields null.
 */
#include "core/typeinfo.h"

#include <cstdint>
#include <cstring>

#include "core/heap.h"

const typeinfo int_typeinfo = {"int", static_cast<int>(sizeof(int32_t)), nullptr, nullptr, nullptr};

namespace {

void *allocate_element(const typeinfo *type) {
    // Rejecting a null type here lets type_create and type_clone use `type` unchecked afterwards.
    if (type == nullptr || type->size < 0) return nullptr;
    return core_heap_alloc(static_cast<size_t>(type->size));
}

}  // namespace

void *type_create(const typeinfo *type, const void *argument) {
    void *element = allocate_element(type);
    if (element == nullptr) return nullptr;
    if (type->init != nullptr && type->init(element, argument) < 0) {
        // The type's `free` is not called here, so a failing `init` must itself release what it
        // took.
        core_heap_free(element);
        return nullptr;
    }
    return element;
}

void type_free(const typeinfo *type, void *element) {
    if (element == nullptr) return;
    // Must precede the heap release, because the callback works on the element's memory.
    if (type != nullptr && type->free != nullptr) type->free(element);
    core_heap_free(element);
}

int type_copy(const typeinfo *type, void *destination, const void *source) {
    if (type->copy != nullptr) return type->copy(destination, source);
    if (type->size > 0) std::memcpy(destination, source, static_cast<size_t>(type->size));
    return type->size;
}

void *type_clone(const typeinfo *type, const void *source) {
    void *element = allocate_element(type);
    if (element == nullptr) return nullptr;
    if (type_copy(type, element, source) < 0) {
        type_free(type, element);  // releases what a partial copy took
        return nullptr;
    }
    return element;
}
