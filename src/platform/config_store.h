// Configuration store: persistent key/value strings shared with the board's other programs.
//
// The store lives under the root directory (see root_path): the database file
// "/etc/syscfg/syscfg.db" and the factory defaults "/etc/syscfg/defaults" (lines KEY=VALUE)
// that syscfg_reset restores (the file's format: platform/config_defaults.h).  Every read goes
// to the store, so a change made by another process is seen at the next read.  Keys beginning
// with "@" are answered by the platform at read time and cannot be written.
//
// Failures are logged (level 1 "SYS ERROR: ...", level 2 "FAILED: ...") and give null or -1;
// when the store cannot be opened, reads give null and writes -1.
//
// fork(): the store's connection belongs to the process that opened it.  A child forked while
// the store is open is refused the store for its whole life (reads give null, writes -1, with
// one level-1 line), even after syscfg_close: the database library's per-process lock records
// came along with the fork, and a connection opened on top of them could damage the parent's
// locks and log.  Call syscfg_close() before fork() when the child needs the store; a child
// that only calls exec() is not concerned (the store's descriptors close on exec).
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

// Restores the factory settings: in one transaction, the store comes to hold exactly the
// settings of the defaults file (other keys are removed; a key that already holds its default
// is not rewritten).  0, or -1 with the store unchanged (for example when the defaults file
// cannot be read).
int syscfg_reset();

// All stored keys (not the "@" ones) that start with `prefix`, in key order.  When the store
// fails the list is empty, or cut, and `*ok` (when given) is set false; else true.
std::vector<std::pair<std::string, std::string>> syscfg_list(const char *prefix,
                                                             bool *ok = nullptr);

// Closes the store of this process; the next call opens it again under the current root.
// Tests use it after changing the root.
void syscfg_close();
