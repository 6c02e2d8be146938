// datalist: a singly linked list of pointers whose nodes come from an arena owned by the list.
// Removed nodes wait on `spare` for reuse, so a list that has reached its largest size never
// allocates again.  A plain node holds a pointer the list does not own; a typed node holds an
// element created through a typeinfo.  Removing a node, or releasing the list, never releases
// the node's data: the caller releases a typed element with type_free.
#pragma once

#include <cstddef>

#include "core/memblk.h"
#include "core/typeinfo.h"

// Three pointers: 12 bytes on the board, 24 on a 64-bit host (see memblk.h).
struct datanode {
    const typeinfo *type;  // the element's descriptor, or null for a plain pointer
    void *data;
    datanode *next;
};

struct datalist {
    MemBlock *blocks;  // the arena the nodes come from
    int count;         // number of nodes
    int refs;          // extra references taken by datalist_ref
    datanode *first;
    datanode *last;
    datanode *spare;  // removed nodes kept for reuse, linked through `next`
};

// {"datalist", size of a list record, datalist_init, datalist_free, datalist_copy}: a list as
// element of another list.  (Named without the double underscore, which C++ reserves.)
extern const typeinfo datalist_typeinfo;

// A zero-filled list record, or null when the heap is exhausted.  The record comes from the
// heap (not from the list's own arena), so datalist_init and datalist_free never lose it;
// a list record that is no longer needed is released with type_free(&datalist_typeinfo, list).
datalist *create_datalist();
// Sets every field to zero (an empty list without arena).
void datalist_init(datalist *list);
// refs + 1; returns the list.
datalist *datalist_ref(datalist *list);
// Drops one extra reference when there is one; otherwise releases the list's arena and
// leaves the list empty (and usable).
void datalist_free(datalist *list);
// `size` bytes from the list's arena, aligned for pointers; null when the heap is exhausted.
void *datalist_allocmem(datalist *list, size_t size);
int datalist_size(const datalist *list);

// 0, or -1 when no node can be had.
int datalist_append(datalist *list, void *data);
// Position `index`: 0 first, `count` or above last, otherwise before the node at `index`.
// -1 when no node can be had or `index` is negative.
int datalist_insert(datalist *list, int index, void *data);
// A new element of `type` in a typed node at the end; null (nothing changed) on failure.
void *datalist_append_type(datalist *list, const typeinfo *type);
// As datalist_insert, for a new element of `type` created with `argument`.
void *datalist_insert_type(datalist *list, int index, const typeinfo *type, const void *argument);

// Removes the first node whose data is `data`; -1 when there is none.
int datalist_remove_data(datalist *list, const void *data);
// Removes the node at `index`; -1 when `index` is negative or not below `count`.
int datalist_remove(datalist *list, int index);
// Stores the data of the node at `index` in `*out`; -1 when `index` is out of range.
int datalist_getdata(const datalist *list, int index, void **out);

// Iteration: datalist_first, then datalist_next until null.
datanode *datalist_first(const datalist *list);
datanode *datalist_last(const datalist *list);
datanode *datalist_next(const datanode *node);
void *datalist_itdata(const datanode *node);

// Appends every node of `source`, in order, to `destination`: a plain node as the same
// pointer, a typed node as a new element copied with type_copy.  The destination's count, or
// -1 as soon as a creation or a copy fails (an element whose copy failed is not left in the
// destination).
int datalist_copy(datalist *destination, const datalist *source);
