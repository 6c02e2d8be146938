// The configuration store's read snapshot (used by config_store.cpp only): every stored key
// and value as one read transaction saw them, so that a run of reads costs one transaction
// instead of a lock cycle each.
//
// Two ways keep it honest:
// - Held (syscfg_hold_snapshot, the daemon's start-up): every read answers from the snapshot
//   taken at the first read of the hold; a change by another process is seen after the hold.
// - Checked: on a connection that writes, the store's shared index is mapped, and its header
//   (rewritten by every commit of any process) is compared with the copy read before the
//   snapshot was taken; when it is unchanged nothing was committed since, and the read costs
//   no system call.  Any difference takes a new snapshot.  A reading connection that has no
//   shared index has no such check and reads key by key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct ConfigStore;

// The part of the shared index's header that every commit rewrites: its two copies.
constexpr size_t WAL_INDEX_HEADER_BYTES = 96;

struct StoreSnapshot {
    std::map<std::string, std::string, std::less<>> values;
    bool taken = false;  // values hold the store as seen at `header`, or during the hold
    int holds = 0;       // syscfg_hold_snapshot calls not yet released
    // The index header read just before the snapshot was taken, and the mapping it comes from
    // (SQLite's own, valid while the connection is open; null when not mapped yet).
    std::array<uint8_t, WAL_INDEX_HEADER_BYTES> header{};
    const volatile uint8_t *index = nullptr;
};

// What the snapshot can tell of a key.
struct SnapshotRead {
    bool known = false;                 // false: ask the store itself
    const std::string *text = nullptr;  // known: the value, or null when the key is absent
};

// The snapshot's answer for `key`, after taking a new snapshot when it is not current.
SnapshotRead snapshot_read(ConfigStore &s, const char *key);
// The snapshot's answer only when it is current by the index header (not by a hold): for a
// write that must compare with what is really stored.
SnapshotRead snapshot_read_checked(ConfigStore &s, const char *key);
// This process wrote `key` (a null value: removed it).  A held snapshot takes the change; a
// checked one is dropped (the index header changed with the commit).
void snapshot_note_write(ConfigStore &s, const char *key, const char *value);
// The connection is closed: the mapping goes with it.
void snapshot_forget(ConfigStore &s);
