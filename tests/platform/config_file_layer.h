// A file layer under SQLite for the configuration store's tests.  It counts the writes, syncs
// and locks that reach the store's files, and it plays a power cut: it remembers, per file, the
// bytes that every write since that file's last sync replaced, and a cut puts them back (the
// disk never got what was not synced) and ends the process on the spot, as a board that loses
// its power does, with no close and no clean-up.
//
// One layer at a time; the store must be opened after the layer is made (it is closed when
// the layer is made and when it goes).
#pragma once

#include <string>

// What of the writes since the last sync the disk holds after a cut.
enum class CutLoss {
    ALL_UNSYNCED,  // none of them
    EVERY_OTHER,   // every other one of each file (the 2nd, 4th, ...); the rest are lost
};

class StoreFileLayer {
  public:
    // Becomes SQLite's default file layer.
    StoreFileLayer();
    // Closes the store and gives the default back.
    ~StoreFileLayer();
    StoreFileLayer(const StoreFileLayer &) = delete;
    StoreFileLayer &operator=(const StoreFileLayer &) = delete;

    bool installed() const { return installed_; }
    int writes() const;  // writes and truncations that reached a file
    int syncs() const;
    int locks() const;  // locks taken of the store's files and of its shared index

    // Cuts the power in the middle of a write: the `count`-th write from now (0: the next one)
    // to a file whose name ends with `suffix` is not made; the unsynced writes are undone as
    // `loss` says and the process ends at once with `exit_status`.
    void cut_power_at_write(int count, const std::string &suffix, CutLoss loss, int exit_status);

  private:
    bool installed_ = false;
};
