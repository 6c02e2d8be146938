// Configuration store: persistent key/value strings shared with the board's other programs.
//
// The store lives under the root directory (see root_path): the database file
// "/etc/syscfg/syscfg.db" and the factory defaults "/etc/syscfg/defaults" (lines KEY=VALUE)
// that syscfg_reset restores (the file's format: platform/config_defaults.h).  Every read
// sees the store as it is, so a change made by another process is seen at the next read (but
// see syscfg_hold_snapshot).  Keys beginning with "@" are answered by the platform at read
// time and cannot be written.
//
// Failures are logged (level 1 "SYS ERROR: ...", level 2 "FAILED: ...") and give null or -1;
// when the store cannot be opened, reads give null and writes -1.
//
// Wear: reading writes nothing (no file of the store is created, written or removed; reading
// a store that does not exist yet finds every key absent), and writing a value equal to the
// stored one writes nothing either.  Beside the database the store keeps its log and the log's
// shared index ("syscfg.db-wal", "syscfg.db-shm"); the log holds at most about 1 MB.
//
// Locks: a write waits for another process's write at most the busy timeout, then fails
// (-1, a level-2 "FAILED" line).  The default suits the command-line tools; a process that runs
// the event loop must not stall its timers that long, and app_init sets the short wait.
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

// The busy timeouts: the long one of the command-line tools, and the short one of a process on
// the event loop (set by app_init), which keeps a stalled store from holding its timers.
constexpr int SYSCFG_DEFAULT_BUSY_TIMEOUT_MS = 10000;
constexpr int SYSCFG_DAEMON_BUSY_TIMEOUT_MS = 200;
// Sets how long a store call of this process waits for another process's lock (at once on an
// open store too); 0 or below: it does not wait.
void syscfg_set_busy_timeout_ms(int ms);
int syscfg_busy_timeout_ms();

// A run of reads through one read transaction, for a start-up that reads many settings at
// once: from syscfg_hold_snapshot() to the matching syscfg_release_snapshot() every read
// answers from one snapshot of the store, taken at the first read of the hold (this process's
// own writes are in it); a change by another process meanwhile is seen at the first read after
// the release.  Holds nest.  Outside a hold a read still sees every change made before it:
// the snapshot answers only while the store's shared index shows no commit since it was
// taken (a check without a system call), and otherwise the store is read again.
void syscfg_hold_snapshot();
void syscfg_release_snapshot();

// Closes the store of this process; the next call opens it again under the current root.
// Tests use it after changing the root.
void syscfg_close();
