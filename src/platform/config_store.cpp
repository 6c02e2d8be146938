// The configuration store on SQLite: one table of key/value texts in "/etc/syscfg/syscfg.db"
// under the root, in WAL mode (how it is opened: config_store_connection.cpp).
//
// - Durability: synchronous=FULL, so every commit is synced to the log before setsyscfg
//   returns; a power cut in the middle of a write loses at most that write.  (In WAL mode
//   NORMAL syncs only when the log is copied into the database, so a cut could take back
//   commits already reported as done.)  The log's checksums make a torn last write harmless.
// - Sharing: readers never block writers.  Writers wait for each other (busy timeout), and
//   every write is one transaction that holds the write lock from its first read, so no writer
//   loses another's keys.  No read transaction stays open between calls: each read sees the
//   latest commit of any process.
// - Wear: reads write nothing, and a value equal to the stored one is not written (checked
//   before the write lock is taken, and again under it).
// - fork(): the connection belongs to the process that opened it (see config_store.h).
#include "platform/config_store.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "platform/config_defaults.h"
#include "platform/config_runtime_keys.h"
#include "platform/config_store_connection.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr size_t KEY_BUFFER_SIZE = 255;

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

// Like read_value, for a caller that has not opened the store: an absent store holds no key.
int read_stored(ConfigStore &s, const char *key, std::string &value) {
    switch (open_store(s, StoreAccess::READ)) {
        case StoreOpen::OPEN:
            return read_value(s, key, value);
        case StoreOpen::ABSENT:
            return 0;
        case StoreOpen::FAILED:
            break;
    }
    return -1;
}

std::optional<std::string> stored_value(const char *key) {
    std::string value;
    if (read_stored(store(), key, value) != 1) return std::nullopt;
    return value;
}

// The text handed out for `key`: kept per key, replaced only when the value changed (the
// lookup and an unchanged value allocate nothing).
const char *hand_out(const char *key, const std::string *value) {
    auto &returned = store().returned;
    auto found = returned.find(std::string_view(key));
    if (value == nullptr) {
        if (found != returned.end()) returned.erase(found);
        return nullptr;
    }
    if (found == returned.end()) found = returned.emplace(key, *value).first;
    if (found->second != *value) found->second = *value;
    return found->second.c_str();
}

const char *hand_out(const char *key, const std::optional<std::string> &value) {
    return hand_out(key, value ? &*value : nullptr);
}

// Whether `key` holds `value` already; false also when the store cannot tell.
bool stored_equals(ConfigStore &s, const char *key, const char *value) {
    const SnapshotRead seen = snapshot_read_checked(s, key);
    if (seen.known) return seen.text != nullptr && *seen.text == value;
    std::string current;
    return read_stored(s, key, current) == 1 && current == value;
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
    const SnapshotRead seen = snapshot_read(store(), key);
    if (seen.known) return hand_out(key, seen.text);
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
    if (stored_equals(s, key, value)) return 0;  // unchanged: nothing is written
    if (open_store(s, StoreAccess::WRITE) != StoreOpen::OPEN || !run(s, BEGIN_WRITE)) return -1;
    const int result = end_write(s, write_if_changed(s, key, value));
    snapshot_note_write(s, key, value);
    return result;
}

int unsetsyscfg(const char *key) {
    if (!is_writable_key(key, "unset")) return -1;
    ConfigStore &s = store();
    std::string current;
    const int found = read_stored(s, key, current);
    if (found <= 0) return found;  // absent: nothing is written
    if (open_store(s, StoreAccess::WRITE) != StoreOpen::OPEN) return -1;
    const int result = run(s, DELETE_VALUE, key) ? 0 : -1;
    snapshot_note_write(s, key, nullptr);
    return result;
}

int syscfg_reset() {
    ConfigSettings defaults;
    if (read_config_defaults(root_path(CONFIG_DEFAULTS_FILE), defaults) < 0) return -1;
    std::map<std::string, std::string> wanted;
    for (auto &[key, value] : defaults) wanted[key] = std::move(value);  // the last one wins
    ConfigStore &s = store();
    if (open_store(s, StoreAccess::WRITE) != StoreOpen::OPEN || !run(s, BEGIN_WRITE)) return -1;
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
    const int result = end_write(s, ok);
    s.snapshot.taken = false;  // taken again at the next read, also during a hold
    return result;
}

std::vector<std::pair<std::string, std::string>> syscfg_list(const char *prefix, bool *ok) {
    ConfigSettings settings;
    ConfigStore &s = store();
    const StoreOpen state = open_store(s, StoreAccess::READ);
    const bool listed =
        state == StoreOpen::ABSENT ||
        (state == StoreOpen::OPEN && list_from(s, prefix != nullptr ? prefix : "", settings));
    if (ok != nullptr) *ok = listed;
    std::erase_if(settings, [](const auto &item) { return is_runtime_key(item.first.c_str()); });
    return settings;
}

void syscfg_hold_snapshot() {
    ++store().snapshot.holds;
}

void syscfg_release_snapshot() {
    StoreSnapshot &snapshot = store().snapshot;
    if (snapshot.holds == 0) return;
    if (--snapshot.holds == 0) snapshot.taken = false;
}

void syscfg_close() {
    ConfigStore &s = store();
    forget_if_inherited(s);
    close_connection(s);
    const bool inherited = s.inherited;
    s = ConfigStore{};
    s.inherited = inherited;
}
