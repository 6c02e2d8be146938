// Starting a program without waiting for it.
#pragma once

#include <sys/types.h>

// Forks and executes `path` with the null-terminated argument list `argv` (argv[0] included);
// no shell is involved.  The child ends at once with status 127 when the program cannot run.
// The child starts with default signal dispositions and an empty signal mask.  The process
// id of the child, or -1 when no child could be made.  Nobody waits for the child: the daemon
// ignores SIGCHLD.
pid_t spawn_program(const char *path, const char *const argv[]);

struct SpawnOptions {
    // The child's standard output and standard error go to this descriptor of the caller's
    // (left open in the caller); -1: the caller's own.
    int output_fd = -1;
    // The child leads a process group of its own: signals meant for the caller's group (a
    // terminal's Ctrl-C, a time limit) do not reach it, only those sent to it.
    bool own_process_group = false;
};
// spawn_program with those options.
pid_t spawn_program_with(const char *path, const char *const argv[], const SpawnOptions &options);
