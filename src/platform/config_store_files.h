// The modes of the configuration store's files: the database, its log ("-wal") and the log's
// index ("-shm") hold the administrator's and the lines' passwords, so only their owner may
// read them.
#pragma once

#include <sys/types.h>

#include <string>

// The mode of every file of the store.  SQLite gives the log and its index the mode of the
// database, so making the database with it is enough.
constexpr mode_t STORE_FILE_MODE = 0600;

// Makes the folder at `path` and every missing folder above it (as "mkdir -p" does; a
// symbolic link to a folder counts as one).  0, or -1 with errno: ENOTDIR when something
// else than a folder is in the way.
int make_store_folder(const std::string &path);

// Makes the database file at `path` with STORE_FILE_MODE when it does not exist yet (an empty
// file is an empty database to SQLite).  0, or -1 with errno.  A symbolic link is never
// followed.
int create_store_database(const std::string &path);

// Narrows each existing file of the store at `path` whose mode gives more than
// STORE_FILE_MODE, with one log line per file.  Files of another owner are left to it (the
// process could not change them), links are not followed.
void narrow_store_files(const std::string &path);
