/*
 * Builds a null-terminated argv from the name and the arguments, runs the command in this process
 * with two memory streams, and returns its result with both texts.
 */
#include "tool_run.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The text an in-memory stream gathered, released after the copy.
std::string take_text(char *text, size_t size) {
    std::string copy = text != nullptr ? std::string(text, size) : std::string();
    free(text);
    return copy;
}

}  // namespace

ToolRun run_tool(ToolCommand command, const std::string &name, std::vector<std::string> args) {
    args.insert(args.begin(), name);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char *out_text = nullptr;
    size_t out_size = 0;
    char *err_text = nullptr;
    size_t err_size = 0;
    FILE *out = open_memstream(&out_text, &out_size);
    FILE *err = open_memstream(&err_text, &err_size);
    const int status = command(static_cast<int>(args.size()), argv.data(), out, err);
    // Closing flushes the stream and settles its pointer and size, so the texts can be taken only
    // afterwards.
    fclose(out);
    fclose(err);
    return ToolRun{status, take_text(out_text, out_size), take_text(err_text, err_size)};
}
