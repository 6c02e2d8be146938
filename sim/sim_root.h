// The root folder that ata-sim runs the daemon under, a given one or a fresh temporary one:
// the configuration store with its factory settings, and var/log/ for the daemon's output.
// The simulated board lays out the rest (sim_board.h: dev/, tmp/, the control pipe, the
// stand-in programs, the prompts).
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
    // The store gets `defaults` when it does not exist yet, and TELPORT `lines` in any case.
    // False with `error` set.
    bool lay_out(int lines, const ConfigSettings &defaults, std::string &error);

    const std::string &dir() const { return dir_; }
    bool temporary() const { return temporary_; }
    // A temporary root is removed when this object goes, unless it is kept.
    void keep() { keep_ = true; }

  private:
    std::string dir_;
    bool temporary_ = false;
    bool keep_ = false;
};
