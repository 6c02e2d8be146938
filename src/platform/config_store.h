// Configuration store: persistent key/value strings shared with the board's other programs.
//
// The store lives under the root directory (see root_path): the database file
// "/etc/syscfg/syscfg.db" and the factory defaults "/etc/syscfg/defaults" (lines KEY=VALUE)
// that syscfg_reset restores (the file's format: platform/config_defaults.h).  Every read goes
// to the store, so a change made by another process is seen at the next read.  Keys beginning
// with "@" are answered by the platform at read time and cannot be written.
//
// Failures are logged (level 1 "SYS ERROR: ...", level 2 "FAILED: ...") and give null or -1;
// when the store cannot be opened, reads give null and writes -1.  A process forked while its
// store is open must not use the store: it is refused there (close it before fork() when the
// child needs it; a child that calls exec() is not concerned).
#pragma once

#include <string>
#include <utility>
#include <vector>

// The value of `key`, or null when absent.  The text stays valid at least until the next
// store call; a caller that keeps it longer copies it.  (The store keeps the last text handed
// out per key: it stays valid until a read of the same key finds another value or none, or
// syscfg_close.)
const char *getsyscfg(const char *key);

// Formats the key into a 255-byte buffer (at most 254 characters), then getsyscfg.  A longer
// key is cut to 254 characters, with a level-2 "FAILED" line.
const char *get_syscfg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Stores `value` under `key`.  An unchanged value writes nothing.  0, or -1 on failure.
int setsyscfg(const char *key, const char *value);

// Removes `key`.  0 (also when it was absent), or -1 on failure.
int unsetsyscfg(const char *key);

// Restores the factory settings: every key is removed and the defaults file is loaded, in one
// transaction.  0, or -1 with the store unchanged (for example when the defaults file cannot
// be read).
int syscfg_reset();

// All stored keys (not the "@" ones) that start with `prefix`, in key order.
std::vector<std::pair<std::string, std::string>> syscfg_list(const char *prefix);

// Closes the store of this process; the next call opens it again under the current root.
// Tests use it after changing the root.
void syscfg_close();
