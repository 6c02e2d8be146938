// Runs an ata-tool subcommand in-process and keeps what it printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// The signature of every ata-tool subcommand (commands.h).
using ToolCommand = int (*)(int argc, char **argv, FILE *out, FILE *err);

// Calls `command` with argv = {name, args...} and its output captured in memory.
ToolRun run_tool(ToolCommand command, const std::string &name, std::vector<std::string> args);
