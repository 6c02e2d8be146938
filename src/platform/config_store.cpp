// The configuration store on SQLite: one table of key/value texts in "/etc/syscfg/syscfg.db"
// under the root, in WAL mode.
//
// - Durability: synchronous=FULL, so every commit is synced to the log before setsyscfg
//   returns; a power cut in the middle of a write loses at most that write.  (In WAL mode
//   NORMAL syncs only when the log is copied into the database, so a cut could take back
//   commits already reported as done.)  The log's checksums make a torn last write harmless.
// - Sharing: readers never block writers.  Writers wait for each other (busy timeout), and
//   every write is one transaction that holds the write lock from its first read, so no writer
//   loses another's keys.  No read transaction stays open between calls: each read sees the
//   latest commit of any process.
// - Wear: a value equal to the stored one is not written (checked before the write lock is
//   taken, and again under it).
// - fork(): the connection belongs to the process that opened it (see config_store.h).
#include "platform/config_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/config_defaults.h"
#include "platform/config_runtime_keys.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr const char *STORE_DIR = "/etc/syscfg";
constexpr const char *DATABASE_FILE = "/etc/syscfg/syscfg.db";
// Writers hold the lock for one short transaction; waiting this long means a stuck process.
constexpr int BUSY_TIMEOUT_MS = 10000;
constexpr int WAL_RETRY_MS = 5;
constexpr size_t KEY_BUFFER_SIZE = 255;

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

constexpr const char *STATEMENT_SQL[STATEMENT_COUNT] = {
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

constexpr const char *SCHEMA_SQL =
    "CREATE TABLE IF NOT EXISTS config(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) "
    "WITHOUT ROWID";

struct ConfigStore {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statements[STATEMENT_COUNT] = {};
    pid_t owner = 0;              // the process that opened db
    bool inherited = false;       // forked while open: this process must not use it
    bool failure_logged = false;  // the open failure is logged once until the next success
    // The text handed out by getsyscfg, per key.  A key's text is replaced only when a read
    // of that key finds another value (or none), so reads of other keys never move it.
    std::unordered_map<std::string, std::string> returned;
};

ConfigStore &store() {
    static ConfigStore instance;
    return instance;
}

void log_store_error(ConfigStore &s, const char *what) {
    ATA_LOG(1, "SYS ERROR: configuration store %s: %s", what,
            s.db != nullptr ? sqlite3_errmsg(s.db) : "not open");
}

void release_statements(ConfigStore &s) {
    for (sqlite3_stmt *&statement : s.statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

// A connection opened before fork() belongs to the parent: the child must neither use it
// nor close it (either can damage the parent's locks and WAL), so it is only forgotten.
void forget_if_inherited(ConfigStore &s) {
    if (s.db == nullptr || s.owner == getpid()) return;
    s.db = nullptr;
    for (sqlite3_stmt *&statement : s.statements) statement = nullptr;
    s.inherited = true;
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
    for (int waited = 0; waited <= BUSY_TIMEOUT_MS; waited += WAL_RETRY_MS) {
        rc = query_text(db, "PRAGMA journal_mode=WAL", mode);
        if ((rc & 0xFF) != SQLITE_BUSY) break;
        sqlite3_sleep(WAL_RETRY_MS);
    }
    if (rc == SQLITE_OK && mode != "wal") rc = SQLITE_ERROR;
    return rc;
}

int configure_database(ConfigStore &s) {
    sqlite3_extended_result_codes(s.db, 1);
    int rc = sqlite3_busy_timeout(s.db, BUSY_TIMEOUT_MS);
    if (rc == SQLITE_OK) rc = enable_wal(s.db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(s.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(s.db, SCHEMA_SQL, nullptr, nullptr, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < STATEMENT_COUNT; ++i)
        rc = sqlite3_prepare_v3(s.db, STATEMENT_SQL[i], -1, SQLITE_PREPARE_PERSISTENT,
                                &s.statements[i], nullptr);
    return rc;
}

void log_open_failure(ConfigStore &s, const std::string &path, const char *reason) {
    if (!s.failure_logged) ATA_LOG(1, "SYS ERROR: cannot open %s: %s", path.c_str(), reason);
    s.failure_logged = true;
}

// The open store, opening it under the current root on first use; null when it cannot be.
sqlite3 *open_store(ConfigStore &s) {
    forget_if_inherited(s);
    const std::string path = root_path(DATABASE_FILE);
    if (s.inherited) {
        log_open_failure(s, path, "the store was open when this process was forked");
        return nullptr;
    }
    if (s.db != nullptr) return s.db;
    std::error_code error;
    std::filesystem::create_directories(root_path(STORE_DIR), error);
    if (error) {
        log_open_failure(s, path, error.message().c_str());
        return nullptr;
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &s.db, flags, nullptr);
    if (rc == SQLITE_OK) rc = configure_database(s);
    if (rc != SQLITE_OK) {
        log_open_failure(s, path, s.db != nullptr ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc));
        release_statements(s);
        sqlite3_close(s.db);
        s.db = nullptr;
        return nullptr;
    }
    s.owner = getpid();
    s.failure_logged = false;
    return s.db;
}

void finish_statement(sqlite3_stmt *statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

// Runs a statement that gives no rows; false, logged, when it fails.
bool run(ConfigStore &s, Statement which, const char *key = nullptr, const char *value = nullptr) {
    sqlite3_stmt *statement = s.statements[which];
    if (key != nullptr) sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
    if (value != nullptr) sqlite3_bind_text(statement, 2, value, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) log_store_error(s, STATEMENT_SQL[which]);
    finish_statement(statement);
    return rc == SQLITE_DONE;
}

// 1 with the value in `value`, 0 when the key is absent, -1 (logged) on failure.
int read_value(ConfigStore &s, const char *key, std::string &value) {
    sqlite3_stmt *statement = s.statements[SELECT_VALUE];
    sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(statement);
    int result = 0;
    if (rc == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "";
        result = 1;
    } else if (rc != SQLITE_DONE) {
        log_store_error(s, "read");
        result = -1;
    }
    finish_statement(statement);  // ends the read transaction: the next read sees new commits
    return result;
}

std::optional<std::string> stored_value(const char *key) {
    ConfigStore &s = store();
    std::string value;
    if (open_store(s) == nullptr || read_value(s, key, value) != 1) return std::nullopt;
    return value;
}

const char *hand_out(const char *key, std::optional<std::string> value) {
    std::unordered_map<std::string, std::string> &returned = store().returned;
    if (!value) {
        returned.erase(key);
        return nullptr;
    }
    std::string &text = returned[key];
    if (text != *value) text = std::move(*value);
    return text.c_str();
}

// Refuses a key that cannot be written: null, or an "@" key of the platform.
bool is_writable_key(const char *key, const char *operation) {
    if (key == nullptr) {
        ATA_LOG(2, "FAILED: %s of a configuration key without a name", operation);
        return false;
    }
    if (is_runtime_key(key)) {
        ATA_LOG(2, "FAILED: %s of read-only configuration key %.64s", operation, key);
        return false;
    }
    return true;
}

// Commits the open write transaction when `ok`, else rolls it back.  0 or -1.
int end_write(ConfigStore &s, bool ok) {
    if (ok && run(s, COMMIT_WRITE)) return 0;
    run(s, ROLLBACK_WRITE);
    return -1;
}

// Inside the write transaction: stores the value unless another writer already stored it.
bool write_if_changed(ConfigStore &s, const char *key, const char *value) {
    std::string current;
    const int found = read_value(s, key, current);
    if (found < 0) return false;
    if (found == 1 && current == value) return true;
    return run(s, UPSERT_VALUE, key, value);
}

// Every stored key that starts with `prefix`, in key order, into `settings`; false (logged)
// when the store fails.
bool list_from(ConfigStore &s, const std::string &prefix, ConfigSettings &settings) {
    sqlite3_stmt *statement = s.statements[LIST_FROM];
    sqlite3_bind_text(statement, 1, prefix.c_str(), -1, SQLITE_STATIC);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char *key = sqlite3_column_text(statement, 0);
        const unsigned char *value = sqlite3_column_text(statement, 1);
        std::string key_text = key != nullptr ? reinterpret_cast<const char *>(key) : "";
        if (key_text.compare(0, prefix.size(), prefix) != 0) break;  // past the prefix's keys
        settings.emplace_back(std::move(key_text),
                              value != nullptr ? reinterpret_cast<const char *>(value) : "");
    }
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) log_store_error(s, "list");
    finish_statement(statement);
    return ok;
}

}  // namespace

const char *getsyscfg(const char *key) {
    if (key == nullptr) return nullptr;
    if (is_runtime_key(key)) return hand_out(key, runtime_config_value(key));
    return hand_out(key, stored_value(key));
}

const char *get_syscfg(const char *format, ...) {
    if (format == nullptr) return nullptr;
    char key[KEY_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(key, sizeof key, format, args);
    va_end(args);
    if (length < 0) return nullptr;
    if (static_cast<size_t>(length) >= sizeof key)
        ATA_LOG(2, "FAILED: configuration key of %d characters cut to %zu: %.32s...", length,
                sizeof key - 1, key);
    return getsyscfg(key);
}

int setsyscfg(const char *key, const char *value) {
    if (!is_writable_key(key, "set")) return -1;
    if (value == nullptr) {
        ATA_LOG(2, "FAILED: set of configuration key %.64s without a value", key);
        return -1;
    }
    ConfigStore &s = store();
    if (open_store(s) == nullptr) return -1;
    std::string current;
    const int found = read_value(s, key, current);
    if (found < 0) return -1;
    if (found == 1 && current == value) return 0;  // unchanged: nothing is written
    if (!run(s, BEGIN_WRITE)) return -1;
    return end_write(s, write_if_changed(s, key, value));
}

int unsetsyscfg(const char *key) {
    if (!is_writable_key(key, "unset")) return -1;
    ConfigStore &s = store();
    if (open_store(s) == nullptr) return -1;
    std::string current;
    const int found = read_value(s, key, current);
    if (found <= 0) return found;  // absent: nothing is written
    return run(s, DELETE_VALUE, key) ? 0 : -1;
}

int syscfg_reset() {
    ConfigSettings defaults;
    if (read_config_defaults(root_path(CONFIG_DEFAULTS_FILE), defaults) < 0) return -1;
    std::map<std::string, std::string> wanted;
    for (auto &[key, value] : defaults) wanted[key] = std::move(value);  // the last one wins
    ConfigStore &s = store();
    if (open_store(s) == nullptr || !run(s, BEGIN_WRITE)) return -1;
    ConfigSettings current;
    bool ok = list_from(s, "", current);
    for (size_t i = 0; ok && i < current.size(); ++i)
        if (!wanted.contains(current[i].first)) ok = run(s, DELETE_VALUE, current[i].first.c_str());
    const std::map<std::string, std::string> stored(current.begin(), current.end());
    for (auto item = wanted.begin(); ok && item != wanted.end(); ++item) {
        const auto found = stored.find(item->first);
        if (found == stored.end() || found->second != item->second)
            ok = run(s, UPSERT_VALUE, item->first.c_str(), item->second.c_str());
    }
    return end_write(s, ok);
}

std::vector<std::pair<std::string, std::string>> syscfg_list(const char *prefix, bool *ok) {
    ConfigSettings settings;
    ConfigStore &s = store();
    const bool listed =
        open_store(s) != nullptr && list_from(s, prefix != nullptr ? prefix : "", settings);
    if (ok != nullptr) *ok = listed;
    std::erase_if(settings, [](const auto &item) { return is_runtime_key(item.first.c_str()); });
    return settings;
}

void syscfg_close() {
    ConfigStore &s = store();
    forget_if_inherited(s);
    if (s.db != nullptr) {
        release_statements(s);
        if (sqlite3_close(s.db) != SQLITE_OK) log_store_error(s, "close");
    }
    const bool inherited = s.inherited;
    s = ConfigStore{};
    s.inherited = inherited;
}
