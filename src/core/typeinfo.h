// Type descriptors: how a list creates, releases and copies elements of a described type.
#pragma once

struct typeinfo {
    const char *name;
    int size;  // bytes of one element
    // Fills a new (zero-filled) element from the creation argument; a negative result cancels
    // the creation.  Null: the element stays zero-filled.
    int (*init)(void *element, const void *argument);
    // Releases what the element holds, before its memory is released.  May be null.
    void (*free)(void *element);
    // Copies an element; a negative result is a failure.  Null: a plain copy of `size` bytes.
    int (*copy)(void *destination, const void *source);
};

// {"int", 4, none, none, none}.  (Named without the double underscore, which C++ reserves.)
extern const typeinfo int_typeinfo;

// A zero-filled element of `type` from the heap, filled by `init(element, argument)` when the
// type has one; null when the heap is exhausted or `init` reports a negative value.
void *type_create(const typeinfo *type, const void *argument = nullptr);
// Calls `free(element)` when the type has one, then releases the element's memory.
void type_free(const typeinfo *type, void *element);
// `copy(destination, source)` when the type has one; otherwise copies `size` bytes and
// returns `size`.
int type_copy(const typeinfo *type, void *destination, const void *source);
// A new element filled by type_copy from `source` (on zero-filled memory); null when the heap
// is exhausted or the copy reports a negative value (the element is then released with
// type_free, so that what a partial copy took is released too).
void *type_clone(const typeinfo *type, const void *source);
