// The configuration store's connection to its database (used by config_store.cpp only).
//
// A process opens the store for reading until it first changes something: a reading
// connection opens the database read-only and maps the shared index read-only, so reads
// write nothing at all (no file is created, written or removed; an absent store reads as
// empty and stays absent).  The first change replaces it with a writing connection, which the
// process then keeps for both.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

#include "platform/config_store_snapshot.h"

enum Statement {
    SELECT_VALUE,
    UPSERT_VALUE,
    DELETE_VALUE,
    LIST_FROM,
    BEGIN_WRITE,
    COMMIT_WRITE,
    ROLLBACK_WRITE,
    STATEMENT_COUNT
};

extern const char *const STATEMENT_SQL[STATEMENT_COUNT];

struct ConfigStore {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statements[STATEMENT_COUNT] = {};
    bool writable = false;        // db may write (else it was opened read-only)
    unsigned owner = 0;           // the process that opened db (store_process_generation)
    bool inherited = false;       // forked while open: this process must not use it
    bool failure_logged = false;  // the open failure is logged once until the next success
    // The text handed out by getsyscfg, per key.  A key's text is replaced only when a read
    // of that key finds another value (or none), so reads of other keys never move it.
    std::map<std::string, std::string, std::less<>> returned;
    StoreSnapshot snapshot;
};

ConfigStore &store();

enum class StoreAccess { READ, WRITE };
enum class StoreOpen {
    OPEN,    // s.db is ready for the access asked for
    ABSENT,  // reading only: no store exists yet, so every key is absent
    FAILED,  // logged
};

// Opens the store under the current root on first use, or reopens it for writing when the
// connection open so far only reads.
StoreOpen open_store(ConfigStore &s, StoreAccess access);
// Closes the connection (not the texts handed out).
void close_connection(ConfigStore &s);
// A connection opened before fork() belongs to the parent: the child forgets it.
void forget_if_inherited(ConfigStore &s);

// Logs a failed statement: a lock that another process held beyond the wait as level 2
// "FAILED", anything else as level 1 "SYS ERROR".
void log_store_error(ConfigStore &s, const char *what);
