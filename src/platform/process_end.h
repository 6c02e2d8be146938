// How the daemon ends its process on a condition it cannot go on from (a DSP control device
// that keeps failing): what must be done first (the daemon's start-up sets it: the calls in
// progress end on both sides), then the status goes to std::exit, and the service manager
// starts the daemon again.  A host that runs the daemon inside its own process (the soak) sets a
// handler that takes the place of the exit; the handler must not return (it throws, or ends the
// process itself).
#pragma once

using ProcessEndHandler = void (*)(int status);

// nullptr: std::exit again.
void set_process_end_handler(ProcessEndHandler handler);
// Done once before the process ends; nullptr: nothing.
void set_process_end_preparation(void (*prepare)());

[[noreturn]] void end_process(int status);
