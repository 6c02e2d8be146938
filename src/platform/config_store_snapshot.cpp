#include "platform/config_store_snapshot.h"

#include <sqlite3.h>

#include <string_view>

#include "platform/config_store_connection.h"
#include "platform/log.h"

namespace {

constexpr int SHM_REGION_BYTES = 32768;  // SQLite's region of the shared index

// SQLite's mapping of the shared index of the connection, or null.  Asked for only on a
// writing connection in WAL mode that has read already, whose index is open and mapped.
const volatile uint8_t *shared_index(ConfigStore &s) {
    if (s.snapshot.index != nullptr || !s.writable || s.db == nullptr) return s.snapshot.index;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(s.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr)
        return nullptr;
    void volatile *region = nullptr;
    if (file->pMethods->xShmMap(file, 0, SHM_REGION_BYTES, 0, &region) != SQLITE_OK) return nullptr;
    s.snapshot.index = static_cast<const volatile uint8_t *>(region);
    return s.snapshot.index;
}

// The header as it stands (another process may be rewriting it: any difference counts).
std::array<uint8_t, WAL_INDEX_HEADER_BYTES> read_header(const volatile uint8_t *index) {
    std::array<uint8_t, WAL_INDEX_HEADER_BYTES> header{};
    for (size_t i = 0; i < header.size(); ++i) header[i] = index[i];
    return header;
}

// Every stored row, in key order, merged into `values`: entries that stay keep their text's
// memory, so a snapshot taken again over an unchanged store allocates nothing.
bool list_into(ConfigStore &s, std::map<std::string, std::string, std::less<>> &values) {
    sqlite3_stmt *statement = s.statements[LIST_FROM];
    sqlite3_bind_text(statement, 1, "", -1, SQLITE_STATIC);
    auto entry = values.begin();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto *key = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
        if (key == nullptr) continue;
        if (value == nullptr) value = "";
        while (entry != values.end() && entry->first < key) entry = values.erase(entry);
        if (entry != values.end() && entry->first == key) {
            if (entry->second != value) entry->second = value;
            ++entry;
        } else {
            values.emplace_hint(entry, key, value);
        }
    }
    values.erase(entry, values.end());
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return true;
    log_store_error(s, "list");
    return false;
}

SnapshotRead answer(const StoreSnapshot &snapshot, const char *key) {
    const auto found = snapshot.values.find(std::string_view(key));
    return {true, found != snapshot.values.end() ? &found->second : nullptr};
}

bool current_by_header(ConfigStore &s) {
    const volatile uint8_t *index = shared_index(s);
    return s.snapshot.taken && index != nullptr && read_header(index) == s.snapshot.header;
}

}  // namespace

SnapshotRead snapshot_read(ConfigStore &s, const char *key) {
    StoreSnapshot &snapshot = s.snapshot;
    if (snapshot.holds > 0 && snapshot.taken) return answer(snapshot, key);
    const StoreOpen state = open_store(s, StoreAccess::READ);
    if (state == StoreOpen::ABSENT && snapshot.holds > 0) {
        snapshot.values.clear();  // no store yet: every key is absent
        snapshot.taken = true;
        return answer(snapshot, key);
    }
    if (state != StoreOpen::OPEN) return {};
    if (current_by_header(s)) return answer(snapshot, key);
    const volatile uint8_t *index = shared_index(s);
    if (index == nullptr && snapshot.holds == 0) return {};
    // The header first: a commit made while the rows are read changes it again.
    if (index != nullptr) snapshot.header = read_header(index);
    snapshot.taken = list_into(s, snapshot.values);
    if (!snapshot.taken) return {};
    if (index == nullptr) snapshot.header.fill(0);
    return answer(snapshot, key);
}

SnapshotRead snapshot_read_checked(ConfigStore &s, const char *key) {
    if (s.snapshot.holds > 0 || s.db == nullptr || !current_by_header(s)) return {};
    return answer(s.snapshot, key);
}

void snapshot_note_write(ConfigStore &s, const char *key, const char *value) {
    StoreSnapshot &snapshot = s.snapshot;
    if (snapshot.holds == 0 || !snapshot.taken) {
        snapshot.taken = false;
        return;
    }
    if (value == nullptr)
        snapshot.values.erase(std::string(key));
    else
        snapshot.values.insert_or_assign(key, value);
}

void snapshot_forget(ConfigStore &s) {
    s.snapshot.index = nullptr;
    if (s.snapshot.holds == 0) s.snapshot.taken = false;
}
