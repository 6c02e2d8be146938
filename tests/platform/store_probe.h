// A second connection to the configuration store's database, opened as another program of the
// board would open it, to look at what the store really wrote.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

class StoreProbe {
  public:
    explicit StoreProbe(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~StoreProbe() { sqlite3_close(db_); }
    StoreProbe(const StoreProbe &) = delete;
    StoreProbe &operator=(const StoreProbe &) = delete;

    bool is_open() const { return db_ != nullptr; }

    // The first column of the first row of `sql`, or "<error>".
    std::string text(const char *sql) const {
        sqlite3_stmt *statement = nullptr;
        std::string result = "<error>";
        if (db_ != nullptr && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char *column = sqlite3_column_text(statement, 0);
            result = column != nullptr ? reinterpret_cast<const char *>(column) : "";
        }
        sqlite3_finalize(statement);
        return result;
    }

    // Runs statements that give no rows; false when one fails.
    bool exec(const char *sql) const {
        return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Changes whenever another connection has committed a change since the last call.
    std::string data_version() const { return text("PRAGMA data_version"); }

  private:
    sqlite3 *db_ = nullptr;
};
