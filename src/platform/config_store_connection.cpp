// Opening the configuration store: "/etc/syscfg/syscfg.db" under the root, in WAL mode.
//
// - Reads write nothing.  A reading connection is read-only and maps the log's shared index
//   ("-shm") read-only; when no other process holds the store, SQLite reads the log itself
//   instead of that index.  For this the log and its index stay beside the database between
//   connections (SQLITE_FCNTL_PERSIST_WAL): the last writer to close copies the log into the
//   database and empties it, but leaves both files in place.  A store that has no index yet
//   (made by an older build, or never opened since) is opened once for writing, which makes it.
// - The log stays bounded: it is copied into the database every 100 pages (about 400 KB), and
//   a log that grew past 1 MB (a long reader held the copy back) is cut back to 1 MB when it
//   starts again from its beginning.
// - Running as root, SQLite gives the log and its index the owner of the database every time
//   it opens them; the store's change of that call leaves a file whose owner is right as it is
//   (an owner change, even to the same owner, is an inode write on the flash).
// - Modes: the database is made 0600 before SQLite opens it, and SQLite gives the log and
//   its index the same mode; a file of the store found wider is narrowed (config_store_files).
// - Lock waits: a write waits for another process's write lock at most the busy timeout (see
//   syscfg_set_busy_timeout_ms); so does the switch of a new database to WAL mode.
#include "platform/config_store_connection.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/config_store.h"
#include "platform/config_store_files.h"
#include "platform/log.h"
#include "platform/paths.h"

const char *const STATEMENT_SQL[STATEMENT_COUNT] = {
    "SELECT value FROM config WHERE key = ?1",
    // One text over two lines (the parentheses tell the compiler it is not a missing comma).
    ("INSERT INTO config(key, value) VALUES(?1, ?2) "
     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
    "DELETE FROM config WHERE key = ?1",
    "SELECT key, value FROM config WHERE key >= ?1 ORDER BY key",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

namespace {

constexpr const char *STORE_DIR = "/etc/syscfg";
constexpr const char *DATABASE_FILE = "/etc/syscfg/syscfg.db";
constexpr int WAL_RETRY_MS = 5;
constexpr const char *WAL_LIMITS_SQL =
    "PRAGMA wal_autocheckpoint=100; PRAGMA journal_size_limit=1048576";

constexpr const char *SCHEMA_SQL =
    "CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) "
    "WITHOUT ROWID";

int busy_timeout = SYSCFG_DEFAULT_BUSY_TIMEOUT_MS;

int change_owner_if_different(int fd, uid_t owner, gid_t group) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_uid == owner && info.st_gid == group) return 0;
    return fchown(fd, owner, group);
}

// Gives SQLite's file layer the owner change above (once, before the first connection).
void install_owner_change() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    sqlite3_vfs *files = sqlite3_vfs_find("unix");
    if (files == nullptr || files->iVersion < 3 || files->xSetSystemCall == nullptr) return;
    if (files->xSetSystemCall(files, "fchown",
                              reinterpret_cast<sqlite3_syscall_ptr>(change_owner_if_different)) !=
        SQLITE_OK)
        ATA_LOG(4, "configuration store: owner changes stay SQLite's own");
}

void release_statements(ConfigStore &s) {
    for (sqlite3_stmt *&statement : s.statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

int query_text(sqlite3 *db, const char *sql, std::string &text) {
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char *column = sqlite3_column_text(statement, 0);
        text = column != nullptr ? reinterpret_cast<const char *>(column) : "";
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return rc;
}

// Two processes switching a new database to WAL at once: SQLite answers "busy" at once to one
// of them rather than waiting (each holds what the other needs), so the switch is retried
// within the busy timeout.  On a database already in WAL mode the first attempt succeeds.
int enable_wal(sqlite3 *db) {
    std::string mode;
    int rc = SQLITE_BUSY;
    for (int waited = 0; waited <= busy_timeout; waited += WAL_RETRY_MS) {
        rc = query_text(db, "PRAGMA journal_mode=WAL", mode);
        if ((rc & 0xFF) != SQLITE_BUSY) break;
        sqlite3_sleep(WAL_RETRY_MS);
    }
    if (rc == SQLITE_OK && mode != "wal") rc = SQLITE_ERROR;
    return rc;
}

int prepare_statements(ConfigStore &s) {
    int rc = SQLITE_OK;
    for (int i = 0; rc == SQLITE_OK && i < STATEMENT_COUNT; ++i)
        rc = sqlite3_prepare_v3(s.db, STATEMENT_SQL[i], -1, SQLITE_PREPARE_PERSISTENT,
                                &s.statements[i], nullptr);
    return rc;
}

int configure_writable(ConfigStore &s) {
    sqlite3_extended_result_codes(s.db, 1);
    int persist_wal = 1;
    int rc = sqlite3_busy_timeout(s.db, busy_timeout);
    if (rc == SQLITE_OK)
        rc = sqlite3_file_control(s.db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
    if (rc == SQLITE_OK) rc = enable_wal(s.db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(s.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(s.db, WAL_LIMITS_SQL, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(s.db, SCHEMA_SQL, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = prepare_statements(s);
    return rc;
}

// Which process this is, as a count of the forks that led to it: a child of fork() counts one
// more than its parent, so a connection it inherited is known without a system call per use.
unsigned fork_count = 0;

void count_fork() {
    ++fork_count;
}

unsigned store_process_generation() {
    static const bool counted = pthread_atfork(nullptr, nullptr, count_fork) == 0;
    return counted ? fork_count : static_cast<unsigned>(getpid());
}

void log_open_failure(ConfigStore &s, const std::string &path, const char *reason) {
    if (!s.failure_logged) ATA_LOG(1, "SYS ERROR: cannot open %s: %s", path.c_str(), reason);
    s.failure_logged = true;
}

StoreOpen opened(ConfigStore &s, bool writable) {
    s.writable = writable;
    s.owner = store_process_generation();
    s.failure_logged = false;
    return StoreOpen::OPEN;
}

StoreOpen open_writable(ConfigStore &s, const std::string &path) {
    if (make_store_folder(root_path(STORE_DIR)) != 0 || create_store_database(path) != 0) {
        log_open_failure(s, path, std::strerror(errno));
        return StoreOpen::FAILED;
    }
    narrow_store_files(path);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &s.db, flags, nullptr);
    if (rc == SQLITE_OK) rc = configure_writable(s);
    if (rc != SQLITE_OK) {
        log_open_failure(s, path, s.db != nullptr ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc));
        close_connection(s);
        return StoreOpen::FAILED;
    }
    return opened(s, true);
}

// The database as a URI that opens its shared index read-only ("%", "?" and "#" escaped).
std::string read_only_uri(const std::string &path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3f";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri + "?readonly_shm=1";
}

// A read-only connection, when the store exists and can be read without writing; else the
// writing one (which makes what reading lacked).
StoreOpen open_readable(ConfigStore &s, const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return StoreOpen::ABSENT;
        log_open_failure(s, path, std::strerror(errno));
        return StoreOpen::FAILED;
    }
    narrow_store_files(path);
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    int rc = sqlite3_open_v2(read_only_uri(path).c_str(), &s.db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(s.db, 1);
        rc = sqlite3_busy_timeout(s.db, busy_timeout);
    }
    if (rc == SQLITE_OK) rc = prepare_statements(s);  // reads the schema: the store is readable
    if (rc == SQLITE_OK) return opened(s, false);
    close_connection(s);
    return open_writable(s, path);
}

}  // namespace

ConfigStore &store() {
    static ConfigStore instance;
    return instance;
}

void log_store_error(ConfigStore &s, const char *what) {
    if (s.db != nullptr && (sqlite3_extended_errcode(s.db) & 0xFF) == SQLITE_BUSY) {
        ATA_LOG(2, "FAILED: configuration store %s: locked by another process for over %d ms", what,
                busy_timeout);
        return;
    }
    ATA_LOG(1, "SYS ERROR: configuration store %s: %s", what,
            s.db != nullptr ? sqlite3_errmsg(s.db) : "not open");
}

void forget_if_inherited(ConfigStore &s) {
    if (s.db == nullptr || s.owner == store_process_generation()) return;
    s.db = nullptr;
    snapshot_forget(s);
    for (sqlite3_stmt *&statement : s.statements) statement = nullptr;
    s.inherited = true;
}

StoreOpen open_store(ConfigStore &s, StoreAccess access) {
    install_owner_change();
    forget_if_inherited(s);
    const std::string path = root_path(DATABASE_FILE);
    if (s.inherited) {
        log_open_failure(s, path, "the store was open when this process was forked");
        return StoreOpen::FAILED;
    }
    if (s.db != nullptr) {
        if (s.writable || access == StoreAccess::READ) return StoreOpen::OPEN;
        close_connection(s);  // the reading connection gives way to a writing one
    }
    return access == StoreAccess::READ ? open_readable(s, path) : open_writable(s, path);
}

void close_connection(ConfigStore &s) {
    snapshot_forget(s);
    release_statements(s);
    if (s.db != nullptr && sqlite3_close(s.db) != SQLITE_OK) log_store_error(s, "close");
    s.db = nullptr;
    s.writable = false;
}

void syscfg_set_busy_timeout_ms(int ms) {
    busy_timeout = ms > 0 ? ms : 0;
    ConfigStore &s = store();
    if (s.db != nullptr && s.owner == store_process_generation())
        sqlite3_busy_timeout(s.db, busy_timeout);
}

int syscfg_busy_timeout_ms() {
    return busy_timeout;
}
