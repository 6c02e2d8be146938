// The root folder that ata-sim runs the daemon under: the board's fixed paths laid out as a
// host needs them (see the README's board section): dev/ and tmp/ for the simulated devices
// and sockets, the control pipe etc/ipin, the configuration store with its defaults, the
// stand-in programs sbin/reboot and usr/bin/set_gain, the prompts under usr/au/, and var/log/
// for the daemon's output.
#pragma once

#include <string>

#include "platform/config_defaults.h"

// The longest root folder whose socket paths still fit a Unix socket address.
constexpr size_t SIM_ROOT_MAX_LENGTH = 80;
constexpr const char *SIM_DAEMON_LOG = "/var/log/ata.log";

class SimRoot {
  public:
    SimRoot() = default;
    ~SimRoot();
    SimRoot(const SimRoot &) = delete;
    SimRoot &operator=(const SimRoot &) = delete;

    // Uses `dir` (made when missing), or a fresh temporary folder when `dir` is empty; it
    // becomes the process's root (set_root_dir).  False with `error` set.
    bool create(const std::string &dir, std::string &error);
    // Lays out the board: folders, the control pipe, the stand-in programs and the prompts;
    // the store gets `defaults` when it does not exist yet, and TELPORT `lines` in any case.
    // False with `error` set; a missing prompt folder only fills `warning`.
    bool lay_out(int lines, const ConfigSettings &defaults, std::string &error,
                 std::string &warning);

    const std::string &dir() const { return dir_; }
    bool temporary() const { return temporary_; }
    // A temporary root is removed when this object goes, unless it is kept.
    void keep() { keep_ = true; }

  private:
    std::string dir_;
    bool temporary_ = false;
    bool keep_ = false;
};
