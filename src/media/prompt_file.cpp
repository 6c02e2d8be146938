// Prompt files: resolving a prompt name to its file and loading it whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/audio_dev.h"
#include "media/prompt_names.h"
#include "platform/chars.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr size_t PATH_BUFFER = PROMPT_PATH_MAX + 1;

// A language names a file suffix: letters, digits, '_' and '-' only, so that it cannot lead
// the lookup into another folder.
bool language_is_safe(const char *lang) {
    if (lang[0] == '\0' || std::strlen(lang) >= AUDIO_LANG_SIZE) return false;
    for (const char *c = lang; *c != '\0'; ++c)
        if (!char_is_alnum(*c) && *c != '_' && *c != '-') return false;
    return true;
}

// The language of the lookup: `lang` when not empty, else LANG; none when the name already
// holds a '.'.  Copied into `out`; false when there is none.
bool prompt_language(const char *name, const char *lang, char (&out)[AUDIO_LANG_SIZE]) {
    if (std::strchr(name, '.') != nullptr) return false;
    const char *chosen = lang != nullptr && lang[0] != '\0' ? lang : getsyscfg(PROMPT_LANG_KEY);
    if (chosen == nullptr || chosen[0] == '\0') return false;
    if (!language_is_safe(chosen)) {
        ATA_LOG(2, "FAILED: prompt language ignored: %.63s", chosen);
        return false;
    }
    std::snprintf(out, sizeof out, "%s", chosen);
    return true;
}

// Opens the prompt file at fixed path `path` when it is a regular file; -1 otherwise.
int open_prompt(const char *path) {
    const std::string full = root_path(path);
    const int fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ATA_LOG(4, "file: %s is not a regular file", path);
        close(fd);
        return -1;
    }
    return fd;
}

// Formats a candidate path; false (with a FAILED line) when it would be cut.
bool candidate(char (&out)[PATH_BUFFER], const char *name, const char *suffix) {
    const int length = std::snprintf(out, sizeof out, "%s.%s", name, suffix);
    if (length >= 0 && static_cast<size_t>(length) < sizeof out) return true;
    ATA_LOG(2, "FAILED: prompt path %s.%s over %d characters", name, suffix, PROMPT_PATH_MAX);
    return false;
}

// Opens the file of prompt `name`; its path goes to `path`.  -1 when none opens.
int open_prompt_file(const char *name, const char *lang, char (&path)[PATH_BUFFER]) {
    char language[AUDIO_LANG_SIZE];
    if (prompt_language(name, lang, language) && candidate(path, name, language)) {
        const int fd = open_prompt(path);
        if (fd >= 0) return fd;
    }
    if (!candidate(path, name, PROMPT_EXTENSION)) return -1;
    const int fd = open_prompt(path);
    if (fd < 0) ATA_LOG(4, "file: %s failed!", path);
    return fd;
}

// The size of the open file, found by seeking to its end and back; -1 with a log line when it
// cannot be played.
long prompt_size(int fd, const char *path) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        ATA_LOG(2, "FAILED: size of %s", path);
        return -1;
    }
    if (end == 0) {
        ATA_LOG(4, "file: %s is empty!", path);
        return -1;
    }
    if (end > PROMPT_MAX_BYTES) {
        ATA_LOG(2, "FAILED: file %s of %lld bytes is over %ld", path, static_cast<long long>(end),
                PROMPT_MAX_BYTES);
        return -1;
    }
    return static_cast<long>(end);
}

// Reads up to `size` bytes; the count read, or -1 on a read error.
long read_whole(int fd, uint8_t *buffer, long size) {
    long got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, static_cast<size_t>(size - got));
        if (n < 0) {
            ATA_LOG(1, "SYS ERROR: %m");
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

long load_open_file(int fd, const char *path, uint8_t **out) {
    const long size = prompt_size(fd, path);
    if (size < 0) return -1;
    auto *buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr) {
        ATA_LOG(2, "FAILED: %ld bytes for %s", size, path);
        return -1;
    }
    const long got = read_whole(fd, buffer, size);
    if (got <= 0) {
        if (got == 0) ATA_LOG(4, "file: %s is empty!", path);
        std::free(buffer);
        return -1;
    }
    // Played all the same: its only frame is filled with silence.
    if (got < DSP_PLAY_FRAME_SAMPLES)
        ATA_LOG(4, "file: %s holds %ld bytes, less than a frame", path, got);
    *out = buffer;
    return got;
}

}  // namespace

int load_file(const char *name, uint8_t **out, const char *lang) {
    if (name == nullptr || out == nullptr) return -1;
    char path[PATH_BUFFER];
    const int fd = open_prompt_file(name, lang, path);
    if (fd < 0) return -1;
    const long got = load_open_file(fd, path, out);
    close(fd);
    return static_cast<int>(got);
}

const char *get_file(char character) {
    if (char_is_digit(character)) return PROMPT_DIGITS[character - '0'];
    if (character == '.') return PROMPT_DIGIT_DOT;
    return nullptr;
}
