#include "group/ui_message.h"

#include "core/heap.h"

// Frees the body on the core heap and clears its pointer.
void release_uimsg_body(UiMessage *msg) {
    if (msg == nullptr) return;
    core_heap_free(msg->body);
    msg->body = nullptr;
}
