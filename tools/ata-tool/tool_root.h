// The root directory of one ata-tool run: --root DIR, else ATA_ROOT, else the one in use.
#pragma once

#include <optional>
#include <string>

// Moves the root (and the store with it) for the run, and back afterwards.
class RootScope {
  public:
    explicit RootScope(const std::optional<std::string> &root);
    ~RootScope();
    RootScope(const RootScope &) = delete;
    RootScope &operator=(const RootScope &) = delete;

  private:
    void move_to(const std::string &dir);
    std::string saved_;
    bool moved_ = false;
};
