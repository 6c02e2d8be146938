/*
 * Turns bytes from the serial port into lines and hands each to a sink. line_assembler_feed gives
 * ordinary bytes to keep and calls deliver at a line feed. Unfinished text stays in the
 * LineAssembler between calls, so a line may arrive in pieces.
 */
#include "gsm/line_assembly.h"

#include <cstring>

#include "platform/log.h"

void line_assembler_reset(LineAssembler *assembler) {
    assembler->length = 0;
    assembler->line[0] = '\0';
    assembler->overflowed = false;
}

namespace {

void deliver(LineAssembler *assembler, line_sink sink, void *context) {
    assembler->line[assembler->length] = '\0';
    assembler->length = 0;
    assembler->overflowed = false;
    sink(context, assembler->line);
    assembler->line[0] = '\0';
}

void keep(LineAssembler *assembler, char byte) {
    // Of 1030 characters the first 1024 fill indexes 0 to 1023, the last 6 are dropped with one
    // log line, and index 1024 stays free for the NUL.
    if (assembler->length < TTY_LINE_MAX) {
        assembler->line[assembler->length++] = byte;
        return;
    }
    if (!assembler->overflowed) {
        ATA_LOG(2, "FAILED: received line longer than %zu characters, the rest is dropped",
                TTY_LINE_MAX);
        assembler->overflowed = true;
    }
}

}  // namespace

void line_assembler_feed(LineAssembler *assembler, const char *bytes, size_t size, line_sink sink,
                         void *context) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n')
            deliver(assembler, sink, context);
        else
            keep(assembler, bytes[i]);
    }
    assembler->line[assembler->length] = '\0';
}
