// Files that the daemon keeps in RAM under "/tmp" (its status file, its call history).  On the
// board "/tmp" is a folder every local user may write, so a file there is never written
// through a name another user could have prepared: the new text goes to a file created
// exclusively under a unique name beside the target (never through a symbolic link), which is
// then renamed over the target.  A reader sees the old text or the new one, never a part.
#pragma once

#include <cstddef>
#include <string>

// Readable by the operator's tools run as any user; written by the daemon alone.
constexpr unsigned RAM_FILE_MODE = 0644;

// Replaces `path` with the `length` octets of `text`.  False, with errno set and no
// temporary file left, when it could not be done.
bool replace_ram_file(const std::string &path, const char *text, size_t length);
