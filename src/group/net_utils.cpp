#include "group/net_utils.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/chars.h"
#include "platform/config_number.h"
#include "platform/log.h"

namespace {

// Longest run of digits read as one number; a longer one is out of range anyway.
constexpr size_t DIGITS_MAX = 10;

// Reads the decimal number at `*text` (at least one digit) within `max`, and moves `*text`
// past it.  Nullopt for no digit, too many digits, or a value beyond `max`.
std::optional<int64_t> read_number(const char **text, int64_t max) {
    char digits[DIGITS_MAX + 1] = "";
    size_t count = 0;
    for (const char *at = *text; char_is_digit(*at); ++at) {
        if (count == DIGITS_MAX) return std::nullopt;
        digits[count++] = *at;
    }
    if (count == 0) return std::nullopt;
    *text += count;
    return parse_config_number(digits, 10, 0, max, "GROUP_SVR");
}

}  // namespace

int socket_init(uint16_t port) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        return -1;
    }
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        close(sock);
        return -1;
    }
    return sock;
}

int sock_aton(const char *text, sockaddr_in *address, socklen_t length) {
    if (text == nullptr || address == nullptr || length < sizeof(sockaddr_in)) return -1;
    if (char_is_space(*text)) ++text;
    uint32_t host = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != '.') return -1;
        std::optional<int64_t> value = read_number(&text, 255);
        if (!value) return -1;
        host = (host << 8) | static_cast<uint32_t>(*value);
    }
    uint16_t port = 0;
    if (*text == ':') {
        ++text;
        std::optional<int64_t> value = read_number(&text, 65535);
        if (!value) return -1;
        port = static_cast<uint16_t>(*value);
    }
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(host);
    address->sin_port = htons(port);
    return 0;
}
