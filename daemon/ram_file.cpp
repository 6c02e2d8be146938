#include "daemon/ram_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool write_whole(int fd, const char *text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Removes the temporary file without losing the errno of what failed.
bool give_up(const char *temp) {
    const int error = errno;
    unlink(temp);
    errno = error;
    return false;
}

}  // namespace

bool replace_ram_file(const std::string &path, const char *text, size_t length) {
    // mkstemp creates the file with O_EXCL: an existing name, a symbolic link among them, is
    // never opened.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = fchmod(fd, RAM_FILE_MODE) == 0 && write_whole(fd, text, length);
    if (!written) {
        const int error = errno;
        close(fd);
        errno = error;
        return give_up(temp.data());
    }
    if (close(fd) != 0) return give_up(temp.data());
    // rename replaces a symbolic link at `path` itself, never the file it points to.
    if (rename(temp.data(), path.c_str()) != 0) return give_up(temp.data());
    return true;
}
