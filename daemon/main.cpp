// `ata`: the call-control daemon.  Runs until SIGTERM or SIGINT, which end it with status 0;
// SIGHUP is logged and ignored.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "daemon/end_calls.h"
#include "daemon/startup.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"

int main(int argc, char **argv) {
    // The daemon never waits for the programs it starts, and a write to a vanished peer must
    // fail instead of ending the process.
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (app_init(argc, argv, 0, "ata") < 0) return 2;
    // Every fixed path lives under the root: without it nothing could be opened, so say that
    // once instead of letting each device fail on its own.
    struct stat root {};
    const bool found = stat(root_dir().c_str(), &root) == 0;
    if (!found || !S_ISDIR(root.st_mode)) {
        if (found) errno = ENOTDIR;
        ATA_LOG(1, "SYS ERROR: root %s: %m", root_dir().c_str());
        std::exit(-1);
    }
    // A stop asked for during start-up ends the run as soon as it begins, with the clean-up.
    app_catch_stop_signals();
    if (ata_start() < 0) {
        ata_clean_up();
        std::exit(-1);
    }
    const int result = app_run();
    ata_end_calls();
    ata_clean_up();
    return result;
}
