/*
 * Keeps a singly linked list with a tail pointer, its nodes cut from the list's own arena and
 * recycled through a spare chain. Plain and typed insertions meet in insert_node, which gets a
 * node, finds the predecessor of the position and links the node in; both removals end in
 * unlink_node, which puts the node on the spare chain. Releasing the arena ends all nodes at once,
 * so datalist_free also resets the list's pointers into it.
 */
#include "core/datalist.h"

#include "core/heap.h"

namespace {

int datalist_type_init(void *element, const void *) {
    datalist_init(static_cast<datalist *>(element));
    return 0;
}

void datalist_type_free(void *element) {
    datalist_free(static_cast<datalist *>(element));
}

// Passes on the count datalist_copy returns, so success is any value from 0 up and only a negative
// one means failure.
int datalist_type_copy(void *destination, const void *source) {
    return datalist_copy(static_cast<datalist *>(destination),
                         static_cast<const datalist *>(source));
}

// A spare node, or a new one from the arena.
datanode *get_node(datalist *list) {
    datanode *node = list->spare;
    if (node != nullptr) {
        list->spare = node->next;
        node->next = nullptr;
        return node;
    }
    return static_cast<datanode *>(
        memblk_alloc_aligned(&list->blocks, sizeof(datanode), alignof(datanode)));
}

// A null `before` makes the node the new head. `last` moves only when nothing follows the node,
// which also covers the first node of an empty list.
void link_node(datalist *list, datanode *before, datanode *node) {
    if (before == nullptr) {
        node->next = list->first;
        list->first = node;
    } else {
        node->next = before->next;
        before->next = node;
    }
    if (node->next == nullptr) list->last = node;
    ++list->count;
}

// The node just before position `index` (null for the first position).
datanode *predecessor_of(const datalist *list, int index) {
    if (index <= 0) return nullptr;
    // Appending to a non-empty list leaves here without a walk. In an empty list `last` is null,
    // so an index of 5 there still makes the node the first.
    if (index >= list->count) return list->last;
    datanode *node = list->first;
    for (int i = 1; i < index; ++i) node = node->next;
    return node;
}

int insert_node(datalist *list, int index, const typeinfo *type, void *data) {
    if (index < 0) return -1;
    datanode *node = get_node(list);
    if (node == nullptr) return -1;
    node->type = type;
    node->data = data;
    link_node(list, predecessor_of(list, index), node);
    return 0;
}

void unlink_node(datalist *list, datanode *previous, datanode *node) {
    if (previous == nullptr) {
        list->first = node->next;
    } else {
        previous->next = node->next;
    }
    if (list->last == node) list->last = previous;
    *node = datanode{};
    // Must follow the wipe, which clears `next`; the neighbours were relinked before it for the
    // same reason.
    node->next = list->spare;
    list->spare = node;
    --list->count;
}

void *insert_typed(datalist *list, int index, const typeinfo *type, const void *argument) {
    if (index < 0) return nullptr;
    void *element = type_create(type, argument);
    if (element == nullptr) return nullptr;
    if (insert_node(list, index, type, element) < 0) {
        // The element never reached the list, so nobody else holds it and it is released here.
        type_free(type, element);
        return nullptr;
    }
    return element;
}

}  // namespace

const typeinfo datalist_typeinfo = {"datalist", static_cast<int>(sizeof(datalist)),
                                    datalist_type_init, datalist_type_free, datalist_type_copy};

datalist *create_datalist() {
    return static_cast<datalist *>(type_create(&datalist_typeinfo));
}

void datalist_init(datalist *list) {
    *list = datalist{};
}

datalist *datalist_ref(datalist *list) {
    ++list->refs;
    return list;
}

void datalist_free(datalist *list) {
    // With `refs` at 2, two calls only count down and the third releases the arena.
    if (list->refs > 0) {
        --list->refs;
        return;
    }
    memblk_free(&list->blocks);
    // The nodes lived in the arena: nothing may point into it any more.
    list->count = 0;
    list->first = nullptr;
    list->last = nullptr;
    list->spare = nullptr;
}

// The piece shares the arena with the nodes, so it lives until datalist_free releases the blocks
// and cannot be given back alone.
void *datalist_allocmem(datalist *list, size_t size) {
    return memblk_alloc_aligned(&list->blocks, size, alignof(void *));
}

int datalist_size(const datalist *list) {
    return list->count;
}

int datalist_append(datalist *list, void *data) {
    return insert_node(list, list->count, nullptr, data);
}

int datalist_insert(datalist *list, int index, void *data) {
    return insert_node(list, index, nullptr, data);
}

void *datalist_append_type(datalist *list, const typeinfo *type) {
    return insert_typed(list, list->count, type, nullptr);
}

void *datalist_insert_type(datalist *list, int index, const typeinfo *type, const void *argument) {
    return insert_typed(list, index, type, argument);
}

int datalist_remove_data(datalist *list, const void *data) {
    datanode *previous = nullptr;
    for (datanode *node = list->first; node != nullptr; previous = node, node = node->next) {
        if (node->data == data) {
            unlink_node(list, previous, node);
            return 0;
        }
    }
    return -1;
}

int datalist_remove(datalist *list, int index) {
    // Checked here because predecessor_of accepts an index past the end and would give the last
    // node, which has no successor to unlink.
    if (index < 0 || index >= list->count) return -1;
    datanode *previous = predecessor_of(list, index);
    unlink_node(list, previous, previous != nullptr ? previous->next : list->first);
    return 0;
}

int datalist_getdata(const datalist *list, int index, void **out) {
    if (index < 0 || index >= list->count || out == nullptr) return -1;
    datanode *node = list->first;
    for (int i = 0; i < index; ++i) node = node->next;
    *out = node->data;
    return 0;
}

datanode *datalist_first(const datalist *list) {
    return list->first;
}

datanode *datalist_last(const datalist *list) {
    return list->last;
}

datanode *datalist_next(const datanode *node) {
    return node != nullptr ? node->next : nullptr;
}

void *datalist_itdata(const datanode *node) {
    return node != nullptr ? node->data : nullptr;
}

int datalist_copy(datalist *destination, const datalist *source) {
    // Only the nodes the source has now: a list copied onto itself doubles once.
    const int count = source->count;
    const datanode *node = source->first;
    for (int i = 0; i < count; ++i, node = node->next) {
        if (node->type == nullptr) {
            if (datalist_append(destination, node->data) < 0) return -1;
            continue;
        }
        void *element = datalist_append_type(destination, node->type);
        if (element == nullptr) return -1;
        if (type_copy(node->type, element, node->data) < 0) {
            // Unlinked before the release, so the destination keeps no pointer to the released
            // element. Elements copied earlier stay in the destination.
            datalist_remove_data(destination, element);
            type_free(node->type, element);
            return -1;
        }
    }
    // Includes what the destination held before: 2 nodes plus 3 copied give 5.
    return destination->count;
}
