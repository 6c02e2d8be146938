// The root directory of one ata-tool run: --root DIR, else ATA_ROOT, else the one in use.
#pragma once

#include <cstdio>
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

// The options of a report (status, calls): [--root DIR] [--json] [--help].
struct ReportOptions {
    std::optional<std::string> root;
    bool json = false;
};

// Reads argv[1..] into `options`.  -1 when the report is to be made; otherwise the exit status:
// 0 after --help (USAGE printed to `out`), 2 after a usage error ("ata-tool NAME: ..." and
// USAGE to `err`).
int read_report_options(int argc, char **argv, const char *name, const char *usage,
                        ReportOptions &options, FILE *out, FILE *err);
