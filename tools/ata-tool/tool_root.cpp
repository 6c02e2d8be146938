#include "tool_root.h"

#include <cstdlib>
#include <cstring>

#include "platform/config_store.h"
#include "platform/paths.h"

RootScope::RootScope(const std::optional<std::string> &root) {
    const char *env_root = std::getenv("ATA_ROOT");
    if (root) {
        move_to(*root);
    } else if (env_root != nullptr && *env_root != '\0') {
        move_to(env_root);
    }
}

RootScope::~RootScope() {
    if (!moved_) return;
    syscfg_close();
    set_root_dir(saved_);
}

void RootScope::move_to(const std::string &dir) {
    saved_ = root_dir();
    moved_ = true;
    syscfg_close();
    set_root_dir(dir);
}

int read_report_options(int argc, char **argv, const char *name, const char *usage,
                        ReportOptions &options, FILE *out, FILE *err) {
    const auto usage_error = [&](const char *what, const char *arg) {
        std::fprintf(err, "ata-tool %s: %s '%s'\n%s", name, what, arg, usage);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage, out);
            return 0;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(arg, "--root") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usage_error("a value is missing after", arg);
            options.root = argv[++i];
        } else {
            return usage_error("unknown argument", arg);
        }
    }
    return -1;
}
