// The real `ata` program as a process of its own against a simulated board held by the test,
// in real time: starting it, serving the board until something happened, reading the store.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

constexpr int ATA_PROCESS_LIMIT_MS = 15000;

// Serves the board (the test's event loop) in real time until `done`, at most `limit_ms`.
bool serve_until(const std::function<bool()> &done, int limit_ms = ATA_PROCESS_LIMIT_MS);
// Starts `ata --root ROOT --log-level 2` (through the emulator when the tests run emulated);
// the process id, or -1.
pid_t start_ata(const std::string &root);
// Ends it with SIGTERM: true when it exited with status 0.
bool stop_ata(pid_t ata);
// The store holds `value` under `key`.
bool stored(const char *key, const char *value);
