#include "group/ui_writer.h"

#include <algorithm>
#include <cstdio>

#include "group/ui_message.h"

namespace {

// The octets a writer may use at a buffer of `size` octets.
size_t message_room(size_t size) {
    return std::min(size, UI_BUFFER_SIZE);
}

// The characters that snprintf, given `room` octets, has actually written.
int written(int result, size_t room) {
    if (result < 0 || room == 0) return 0;
    return static_cast<size_t>(result) < room ? result : static_cast<int>(room - 1);
}

}  // namespace

int add_type_line(char *buf, size_t size, const char *name, const char *name2) {
    if (buf == nullptr) return 0;
    size_t room = message_room(size);
    return written(std::snprintf(buf, room, "%s %s ui/1.0\n", name, name2), room);
}

int add_content_len(char *buf, size_t size, int32_t n) {
    if (buf == nullptr) return 0;
    size_t room = message_room(size);
    return written(std::snprintf(buf, room, "Content-Length: %d\n", n), room);
}

int add_endofmsg(char *buf, size_t size) {
    if (buf == nullptr) return 0;
    size_t room = message_room(size);
    return written(std::snprintf(buf, room, "\n\n"), room);
}

int pack_event(char *buf, size_t size, const char *name, const char *attributes) {
    if (buf == nullptr || name == nullptr) return -1;
    size_t room = message_room(size);
    if (room == 0) return -1;
    size_t len = static_cast<size_t>(add_type_line(buf, room, name, name));
    if (attributes != nullptr) {
        len += static_cast<size_t>(
            written(std::snprintf(buf + len, room - len, "%s", attributes), room - len));
    }
    // Whatever was cut short leaves no room for the end of the message.
    int end = add_endofmsg(buf + len, room - len);
    if (end != 2) {
        buf[0] = '\0';
        return -1;
    }
    return static_cast<int>(len) + end;
}
