// Editing of writable (not constant) binding arrays, for states built at run time.  The
// system's own state tables are constants and are never edited.
#pragma once

#include <cstddef>

#include "core/state_machine.h"

// Every function takes the array's capacity (the array overloads fill it in) and never writes
// past it; the result is 0, or -1 when `dst` has no room (and is then left unchanged).

// Clears every binding up to the first empty one.
template <class Owner>
void reset_state_entry(EventBinding<Owner> *table, size_t capacity) {
    for (size_t i = 0; i < capacity && table[i].event != nullptr; ++i) table[i] = {};
}

// Makes `dst` hold exactly the bindings of `src` (with the terminator after them).
template <class Owner>
int reload_state(EventBinding<Owner> *dst, size_t capacity, const EventBinding<Owner> *src) {
    const size_t count = state_binding_count(src);
    if (count + 1 > capacity) return -1;
    reset_state_entry(dst, capacity);
    for (size_t i = 0; i < count; ++i) dst[i] = src[i];
    dst[count] = {};
    return 0;
}

// For each binding of `src`: replaces the handler of the binding of `dst` of the same name
// (ignoring case), or appends the binding when `dst` has none.
template <class Owner>
int replace_state(EventBinding<Owner> *dst, size_t capacity, const EventBinding<Owner> *src) {
    size_t used = 0;
    while (used < capacity && dst[used].event != nullptr) ++used;
    if (used == capacity) return -1;  // no terminator: not a state table
    auto find = [&](const char *event) -> EventBinding<Owner> * {
        for (size_t i = 0; i < used; ++i) {
            if (event_name_equal(dst[i].event, event)) return &dst[i];
        }
        return nullptr;
    };
    size_t appended = 0;
    for (const EventBinding<Owner> *b = src; b->event != nullptr; ++b) {
        bool earlier = false;
        for (const EventBinding<Owner> *e = src; e != b && !earlier; ++e) {
            earlier = event_name_equal(e->event, b->event);
        }
        if (!earlier && find(b->event) == nullptr) ++appended;
    }
    if (used + appended + 1 > capacity) return -1;
    for (const EventBinding<Owner> *b = src; b->event != nullptr; ++b) {
        EventBinding<Owner> *same = find(b->event);
        if (same != nullptr) {
            same->handler = b->handler;
        } else {
            dst[used++] = *b;
            dst[used] = {};
        }
    }
    return 0;
}

template <class Owner, size_t N>
void reset_state_entry(EventBinding<Owner> (&table)[N]) {
    reset_state_entry(table, N);
}
template <class Owner, size_t N>
int reload_state(EventBinding<Owner> (&dst)[N], const EventBinding<Owner> *src) {
    return reload_state(dst, N, src);
}
template <class Owner, size_t N>
int replace_state(EventBinding<Owner> (&dst)[N], const EventBinding<Owner> *src) {
    return replace_state(dst, N, src);
}
