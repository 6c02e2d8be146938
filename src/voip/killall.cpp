/*
 * Finds processes by comparing the last path component of their first argument with a name, and
 * signals those that match. The scan walks the numeric entries of "/proc", reads the start of each
 * command line and collects the ids before killall sends anything. A process that cannot be
 * inspected is passed over.
 */
#include "voip/killall.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/chars.h"
#include "platform/config_number.h"
#include "platform/log.h"

namespace {

constexpr size_t CMDLINE_READ_MAX = 128;

bool all_digits(const char *text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (!char_is_digit(*text)) return false;
    return true;
}

// True when the process `entry` of "/proc" runs the program `name`.
bool runs_program(const char *entry, const char *name) {
    // Each sizeof counts a terminator, so even an entry name of NAME_MAX characters fits.
    char path[sizeof "/proc/" + NAME_MAX + sizeof "/cmdline"];
    std::snprintf(path, sizeof path, "/proc/%s/cmdline", entry);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char cmdline[CMDLINE_READ_MAX + 1] = {};
    const ssize_t length = read(fd, cmdline, CMDLINE_READ_MAX);
    close(fd);
    // Kernel threads have an empty command line, and the read gives 0 for them.
    if (length <= 0) return false;
    cmdline[length] = '\0';  // the first argument ends at its NUL, or at the end of the read
    // The search stops at the first NUL, so slashes in later arguments do not matter:
    // "/usr/bin/mg" followed by "/etc/x" gives "mg".
    const char *slash = std::strrchr(cmdline, '/');
    const char *program = slash != nullptr ? slash + 1 : cmdline;
    return std::strcmp(program, name) == 0;
}

}  // namespace

std::vector<pid_t> find_processes_named(const char *name) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        ATA_LOG(4, "cannot open /proc");
        return found;
    }
    const pid_t self = getpid();
    while (const dirent *entry = readdir(proc)) {
        if (!all_digits(entry->d_name) || !runs_program(entry->d_name, name)) continue;
        const auto pid = parse_config_number(entry->d_name, 10, 1, INT32_MAX, "process id");
        if (pid && static_cast<pid_t>(*pid) != self) found.push_back(static_cast<pid_t>(*pid));
    }
    closedir(proc);
    return found;
}

void killall(const char *name, int signal) {
    // The result of kill is not examined, so a process that has exited since the scan does not
    // stop the others from being signalled.
    for (const pid_t pid : find_processes_named(name)) kill(pid, signal);
}
