#include "platform/config_store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log.h"

namespace {

constexpr const char *STORE_FILE_SUFFIXES[] = {"", "-wal", "-shm"};

void narrow_store_file(const std::string &path) {
    const mode_t wider = static_cast<mode_t>(07777 & ~STORE_FILE_MODE);
    // A look at the path first: a file that is narrow already (the usual case) costs nothing
    // more.  The narrowing itself goes through a descriptor, never through a link.
    struct stat seen {};
    if (lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || (seen.st_mode & wider) == 0)
        return;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & wider) != 0 &&
        (info.st_uid == geteuid() || geteuid() == 0)) {
        const mode_t was = info.st_mode & 07777;
        const mode_t narrowed = was & STORE_FILE_MODE;
        if (fchmod(fd, narrowed) == 0)
            ATA_LOG(2, "configuration store: %s was mode %04o, narrowed to %04o", path.c_str(),
                    static_cast<unsigned>(was), static_cast<unsigned>(narrowed));
        else
            ATA_LOG(1, "SYS ERROR: %m");
    }
    close(fd);
}

// Makes one folder of the path, or finds it there already.
int make_one_folder(const std::string &path) {
    if (mkdir(path.c_str(), 0777) == 0) return 0;
    if (errno != EEXIST) return -1;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    if (S_ISDIR(info.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
}

}  // namespace

int make_store_folder(const std::string &path) {
    // Each prefix that ends before a slash, then the whole path.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;  // "a//b"
        if (make_one_folder(path.substr(0, slash)) != 0) return -1;
    }
    if (path.empty() || path.back() == '/') return 0;
    return make_one_folder(path);
}

int create_store_database(const std::string &path) {
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, STORE_FILE_MODE);
    if (fd >= 0) return close(fd);
    return errno == EEXIST ? 0 : -1;
}

void narrow_store_files(const std::string &path) {
    for (const char *suffix : STORE_FILE_SUFFIXES) narrow_store_file(path + suffix);
}
