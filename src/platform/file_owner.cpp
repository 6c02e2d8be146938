/*
 * Answers who owns a file and which user a configured text means: a uid is matched against root
 * and the effective user, and a text becomes a uid by number or through the password database.
 */
#include "platform/file_owner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/config_number.h"

bool owner_trusted(uid_t owner) {
    return owner == 0 || owner == geteuid();
}

std::optional<uid_t> user_named(const char *name) {
    if (name == nullptr || *name == '\0') return std::nullopt;
    bool all_digits = true;
    for (const char *p = name; *p != '\0'; ++p) all_digits = all_digits && *p >= '0' && *p <= '9';
    if (all_digits) {
        const std::optional<int64_t> id =
            parse_config_number(name, 10, 0, UINT32_MAX - 1, "user id");
        if (!id) return std::nullopt;
        return static_cast<uid_t>(*id);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to state; cast unchecked, that would ask for an
    // enormous buffer.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 4096);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->pw_uid;
}
