/*
 * Wraps SQLite's default file layer (its VFS) in one that passes the calls on, counts writes,
 * syncs and locks, and can end the process as a power cut would. Before a write or a shrinking
 * truncation of a named file, the bytes and size about to change are noted under the file's name,
 * and a successful sync drops those notes. When the planned write comes, the noted changes are
 * undone on disk and the process exits at once. All of this state sits in one process-wide object
 * that the constructor and destructor of StoreFileLayer reset, so only one StoreFileLayer may
 * exist at a time.
 */
#include "config_file_layer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/config_store.h"

namespace {

// What one write (or truncation) since the last sync replaced: the old bytes from `offset`
// and the file's old size.
struct Undo {
    sqlite3_int64 offset = 0;
    // Empty when the write lay wholly past the old end; then restoring the size alone undoes it.
    std::string old_bytes;
    sqlite3_int64 old_size = 0;
};

struct PlannedCut {
    bool armed = false;
    // Matching writes still to let through: with 2, two reach the file and the third cuts the
    // power.
    int countdown = 0;
    std::string suffix;
    CutLoss loss = CutLoss::ALL_UNSYNCED;
    int exit_status = 0;
};

// SQLite and the open files hold pointers to `vfs` and `methods`, so this object must keep its
// address; it is reset by assignment.
struct Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs *real = nullptr;
    // Version 0 means not filled in yet; the first open that yields a usable file does that.
    sqlite3_io_methods methods{};
    std::map<std::string, std::vector<Undo>> unsynced;  // per file name
    int writes = 0;
    int syncs = 0;
    int locks = 0;  // lock and shared-index lock calls
    PlannedCut cut;
};

Layer &layer() {
    static Layer instance;
    return instance;
}

// Our file: the real one of the system's layer follows it in the same allocation, aligned for
// any member it may have (64-bit integers on a 32-bit board too).
struct alignas(8) LayerFile {
    // Must stay the first member: SQLite's file pointer and ours are the same address.
    sqlite3_file base;
    sqlite3_file *real;
    const char *name;  // SQLite keeps it valid until the file is closed; null for temporary
};

LayerFile *as_layer(sqlite3_file *file) {
    return static_cast<LayerFile *>(static_cast<void *>(file));  // SQLite allocates it aligned
}
sqlite3_file *inner(sqlite3_file *file) {
    return as_layer(file)->real;
}

bool ends_with(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Puts back what the disk holds of one file after a cut.
void undo_file(const std::string &name, const std::vector<Undo> &undos, CutLoss loss) {
    const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    // Newest first, because each entry holds what the write before it left. If A became B and then
    // C, undoing gives B, then A.
    for (size_t i = undos.size(); i-- > 0;) {
        if (loss == CutLoss::EVERY_OTHER && i % 2 == 1) continue;  // this one reached the disk
        const Undo &undo = undos[i];
        if (!undo.old_bytes.empty() && pwrite(fd, undo.old_bytes.data(), undo.old_bytes.size(),
                                              static_cast<off_t>(undo.offset)) < 0)
            _exit(125);
        // Takes back growth: if a 4096-byte file got 4096 more bytes at its end, no old bytes are
        // kept and this cuts it to 4096 again. A failed undo exits with 125 instead of the planned
        // status.
        if (ftruncate(fd, static_cast<off_t>(undo.old_size)) != 0) _exit(125);
    }
    close(fd);
}

// _exit runs no destructors or exit handlers, so SQLite gets no chance to finish or tidy up its
// files.
[[noreturn]] void cut_power() {
    Layer &l = layer();
    for (const auto &[name, undos] : l.unsynced) undo_file(name, undos, l.cut.loss);
    _exit(l.cut.exit_status);
}

// Counts a write to `file` and cuts the power when it is the planned one.
void before_write(sqlite3_file *file) {
    Layer &l = layer();
    ++l.writes;
    const char *name = as_layer(file)->name;
    if (!l.cut.armed || name == nullptr || !ends_with(name, l.cut.suffix)) return;
    // Tested before the decrement, so a countdown of 0 cuts at the next matching write. Writes to
    // other files leave the countdown alone.
    if (l.cut.countdown-- == 0) cut_power();
}

// Records the old bytes of [offset, offset + size) and the old size of the file.
void remember(sqlite3_file *file, sqlite3_int64 offset, sqlite3_int64 size) {
    const char *name = as_layer(file)->name;
    if (name == nullptr) return;
    Undo undo;
    undo.offset = offset;
    if (inner(file)->pMethods->xFileSize(inner(file), &undo.old_size) != SQLITE_OK) return;
    // Only bytes that existed can be kept: 4096 bytes written at 2048 into a 4096-byte file give
    // an end of 4096, so 2048 old bytes are saved.
    const sqlite3_int64 end = std::min(offset + size, undo.old_size);
    if (end > offset) {
        undo.old_bytes.resize(static_cast<size_t>(end - offset));
        inner(file)->pMethods->xRead(inner(file), undo.old_bytes.data(),
                                     static_cast<int>(end - offset), offset);
    }
    layer().unsynced[name].push_back(std::move(undo));
}

// The undo entries outlive the handle, since closing a file does not sync it.
int file_close(sqlite3_file *file) {
    return inner(file)->pMethods->xClose(inner(file));
}

int file_read(sqlite3_file *file, void *buffer, int size, sqlite3_int64 offset) {
    return inner(file)->pMethods->xRead(inner(file), buffer, size, offset);
}

// The order matters: the write that triggers the cut never reaches the file and needs no undo
// entry, and the old bytes must be read before they are overwritten.
int file_write(sqlite3_file *file, const void *buffer, int size, sqlite3_int64 offset) {
    before_write(file);
    remember(file, offset, size);
    return inner(file)->pMethods->xWrite(inner(file), buffer, size, offset);
}

// Counts as a write, so a planned cut can fall on it too.
int file_truncate(sqlite3_file *file, sqlite3_int64 size) {
    before_write(file);
    sqlite3_int64 old_size = 0;
    // Shrinking from 8192 to 4096 saves the 4096 bytes that are cut off; a truncation that removes
    // nothing leaves no entry.
    if (inner(file)->pMethods->xFileSize(inner(file), &old_size) == SQLITE_OK && old_size > size)
        remember(file, size, old_size - size);
    return inner(file)->pMethods->xTruncate(inner(file), size);
}

int file_sync(sqlite3_file *file, int flags) {
    const int rc = inner(file)->pMethods->xSync(inner(file), flags);
    Layer &l = layer();
    ++l.syncs;
    // Only a sync that succeeded makes the writes lasting; after a failed one they can still be
    // lost in a cut.
    if (rc == SQLITE_OK && as_layer(file)->name != nullptr) l.unsynced.erase(as_layer(file)->name);
    return rc;
}

int file_size(sqlite3_file *file, sqlite3_int64 *size) {
    return inner(file)->pMethods->xFileSize(inner(file), size);
}
int file_lock(sqlite3_file *file, int lock) {
    ++layer().locks;
    return inner(file)->pMethods->xLock(inner(file), lock);
}
int file_unlock(sqlite3_file *file, int lock) {
    return inner(file)->pMethods->xUnlock(inner(file), lock);
}
int file_check_reserved(sqlite3_file *file, int *out) {
    return inner(file)->pMethods->xCheckReservedLock(inner(file), out);
}
int file_control(sqlite3_file *file, int op, void *arg) {
    return inner(file)->pMethods->xFileControl(inner(file), op, arg);
}
int file_sector_size(sqlite3_file *file) {
    return inner(file)->pMethods->xSectorSize(inner(file));
}
int file_characteristics(sqlite3_file *file) {
    return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}
int file_shm_map(sqlite3_file *file, int region, int size, int extend, void volatile **out) {
    return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, out);
}
int file_shm_lock(sqlite3_file *file, int offset, int n, int flags) {
    ++layer().locks;
    return inner(file)->pMethods->xShmLock(inner(file), offset, n, flags);
}
void file_shm_barrier(sqlite3_file *file) {
    inner(file)->pMethods->xShmBarrier(inner(file));
}
int file_shm_unmap(sqlite3_file *file, int delete_flag) {
    return inner(file)->pMethods->xShmUnmap(inner(file), delete_flag);
}
int file_fetch(sqlite3_file *file, sqlite3_int64 offset, int size, void **out) {
    return inner(file)->pMethods->xFetch(inner(file), offset, size, out);
}
int file_unfetch(sqlite3_file *file, sqlite3_int64 offset, void *pointer) {
    return inner(file)->pMethods->xUnfetch(inner(file), offset, pointer);
}

// The methods of our files, of the version of the real layer's files.
void set_methods(Layer &l, int version) {
    // SQLite calls the shared-memory methods from version 2 on and the fetch methods from version
    // 3, so taking the real version keeps it from asking for methods the real file lacks.
    l.methods = sqlite3_io_methods{version,
                                   file_close,
                                   file_read,
                                   file_write,
                                   file_truncate,
                                   file_sync,
                                   file_size,
                                   file_lock,
                                   file_unlock,
                                   file_check_reserved,
                                   file_control,
                                   file_sector_size,
                                   file_characteristics,
                                   file_shm_map,
                                   file_shm_lock,
                                   file_shm_barrier,
                                   file_shm_unmap,
                                   file_fetch,
                                   file_unfetch};
}

int layer_open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *out_flags) {
    Layer &l = layer();
    LayerFile *ours = as_layer(file);
    // The real file starts right behind ours, in the room that szOsFile reserves.
    ours->real = reinterpret_cast<sqlite3_file *>(ours + 1);
    ours->name = name;
    const int rc = l.real->xOpen(l.real, name, ours->real, flags, out_flags);
    if (ours->real->pMethods != nullptr && l.methods.iVersion == 0)
        set_methods(l, ours->real->pMethods->iVersion);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so ours must be null
    // exactly when the real one is.
    ours->base.pMethods = ours->real->pMethods != nullptr ? &l.methods : nullptr;
    return rc;
}

int layer_delete(sqlite3_vfs *, const char *name, int sync_dir) {
    Layer &l = layer();
    // Without this, a cut could write a deleted file's old bytes into a new file of the same name.
    l.unsynced.erase(name);
    return l.real->xDelete(l.real, name, sync_dir);
}

}  // namespace

StoreFileLayer::StoreFileLayer() {
    // A connection keeps the layer it was opened with, so the store has to be closed before the
    // layers change.
    syscfg_close();
    Layer &l = layer();
    l = Layer{};
    l.real = sqlite3_vfs_find(nullptr);
    if (l.real == nullptr) return;
    l.vfs = *l.real;  // the other calls of the system's layer do not depend on its object
    l.vfs.pNext = nullptr;
    l.vfs.zName = "ata-test-files";
    l.vfs.szOsFile = static_cast<int>(sizeof(LayerFile)) + l.real->szOsFile;
    l.vfs.xOpen = layer_open;
    l.vfs.xDelete = layer_delete;
    // The 1 makes this the default layer, so opens that name no VFS come through it.
    installed_ = sqlite3_vfs_register(&l.vfs, 1) == SQLITE_OK;
}

// The store closes first because its open files still use the method table that the last step
// clears.
StoreFileLayer::~StoreFileLayer() {
    syscfg_close();
    if (installed_) sqlite3_vfs_unregister(&layer().vfs);
    layer() = Layer{};
}

// Includes truncations and writes to unnamed temporary files.
int StoreFileLayer::writes() const {
    return layer().writes;
}
int StoreFileLayer::syncs() const {
    return layer().syncs;
}
int StoreFileLayer::locks() const {
    return layer().locks;
}

// `count` is the number of matching writes to let through from this call on, whatever writes()
// says; a later call replaces the plan.
void StoreFileLayer::cut_power_at_write(int count, const std::string &suffix, CutLoss loss,
                                        int exit_status) {
    layer().cut = PlannedCut{true, count, suffix, loss, exit_status};
}
