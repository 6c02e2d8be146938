// The real programs, as separate processes, in real time: `ata-sim` run with a script
// against the build's `ata`, in a folder of its own that is removed afterwards.
#pragma once

#include <string>
#include <vector>

class SimProcess {
  public:
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // The root ata-sim lays the board out under (it stays after the run, for checks).
    std::string root() const { return dir_ + "/root"; }
    std::string root_path(const char *fixed) const { return root() + fixed; }

    // Runs ata-sim with `script` and `arguments` (beside --root, --script, --no-colour and
    // --audio-dir), waiting at most `limit_s` seconds; its exit status, or -1 when it had to
    // be stopped.
    int run(const std::string &script, const std::vector<std::string> &arguments = {},
            int limit_s = 60);
    // Everything it printed.
    const std::string &output() const { return output_; }
    // The daemon's log.
    std::string daemon_log() const;

  private:
    std::string dir_;
    std::string output_;
};

// Whether a script line's expectation was reported held ("ok    expect registered...").
bool held(const std::string &output, const std::string &expectation);
