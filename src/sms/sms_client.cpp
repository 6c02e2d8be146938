#include "sms/sms_client.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/config_number.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/sms_client_records.h"
#include "sms/sms_form.h"
#include "sms/sms_receive.h"

// Null until sms_cli_init has succeeded; sms_init tests it so that a repeated call does not bind a
// second socket.
SmsClient *sms_client = nullptr;

namespace {

// The value of a required key, or empty when it is absent.
std::string required_key(const char *key) {
    // Absent and empty values look alike to the caller, so sms_init refuses both with the same
    // test.
    const char *value = getsyscfg(key);
    return value != nullptr ? value : "";
}

int bound_socket(uint16_t local_port) {
    // Non-blocking, so that a read with nothing waiting cannot stall the event loop;
    // close-on-exec, so that programs started by the daemon do not inherit the socket.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ATA_LOG(4, "socket create error:%m");
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(local_port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0) {
        ATA_LOG(4, "bind:%m");
        close(fd);
        return -1;
    }
    return fd;
}

// The server's address: a dotted IPv4 address other than 0.0.0.0.
bool server_address(const char *server, uint16_t port, sockaddr_in *address) {
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    if (inet_pton(AF_INET, server, &address->sin_addr) != 1 ||
        address->sin_addr.s_addr == htonl(INADDR_ANY)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Also takes a half-built client: calloc left the unset pointers null, and the socket is stored
// before the first step that can fail. The loop relies on sms_record_remove unlinking the head
// record. The socket leaves the event loop before it is closed, since its number can be reused at
// once. The global sms_client is not cleared here.
void free_client(SmsClient *client) {
    client->busy = 0;
    while (client->records != nullptr) sms_record_remove(client, client->records);
    if (client->next_part_timer != nullptr) destroy_timer(client->next_part_timer);
    if (client->register_timer != nullptr) destroy_timer(client->register_timer);
    if (client->socket >= 0) {
        unregister_sock(client->socket);
        close(client->socket);
    }
    std::free(client->password);
    std::free(client->id);
    std::free(client);
}

bool from_server(const SmsClient &client, const sockaddr_in &from) {
    // Both sides are in network byte order, so they compare without conversion. The port must
    // match as well as the address.
    return from.sin_family == AF_INET && from.sin_addr.s_addr == client.server.sin_addr.s_addr &&
           from.sin_port == client.server.sin_port;
}

// Datagrams from elsewhere are counted; the count is logged at 1, 2, 4, 8, ...
void count_foreign(SmsClient *client, const sockaddr_in &from) {
    ++client->foreign_datagrams;
    // Only a power of two has no bit in common with its predecessor: 6 & 5 is 4, so nothing is
    // logged, while 8 & 7 is 0 and the line is written. A flood of datagrams thus adds few lines.
    if ((client->foreign_datagrams & (client->foreign_datagrams - 1)) != 0) return;
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    ATA_LOG(4, "datagram from %s:%d is not from the SMS server (%u so far)", ip,
            ntohs(from.sin_port), client->foreign_datagrams);
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Characters of "PASSWORD".
constexpr size_t PASSWORD_WORD = 8;

// The received text as logged: a PASSWORD request shows its word and the sign and digits of
// its send id alone, so that nothing of a password reaches the log, however the request is
// formed.
void log_received(const SmsClient &client, const char *text, int length, const sockaddr_in &from) {
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    int shown = length;
    if (starts_with(text, "PASSWORD")) {
        size_t visible = PASSWORD_WORD;
        if (text[visible] == ' ') {
            ++visible;
            if (text[visible] == '-' || text[visible] == '+') ++visible;
            visible += std::strspn(text + visible, "0123456789");
        }
        shown = static_cast<int>(visible);
    }
    ATA_LOG(4, "sock:%d ip:%s port:%d received:%s len:%d", client.socket, ip, ntohs(from.sin_port),
            log_text(text, static_cast<size_t>(shown)).text, length);
}

void dispatch_request(SmsClient *client, const char *text, const sockaddr_in &from) {
    // Only the beginning is compared, so the handlers get the full text, word included. Text with
    // another beginning is dropped without an answer.
    if (starts_with(text, "DONE")) {
        sms_request_done(client, text, from);
    } else if (starts_with(text, "SEND")) {
        sms_request_send(client, text, from);
    } else if (starts_with(text, "PASSWORD")) {
        sms_request_password(client, text, from);
    } else if (starts_with(text, "MSG")) {
        sms_request_msg(client, text, from);
    }
}

}  // namespace

int sms_init() {
    const std::string sender = required_key("SMS_SENDER");
    const std::string server = required_key("SMS_SERVER");
    const std::string port_text = required_key("SMS_PORT");
    const std::string id = required_key("SMS_CLI_ID");
    const std::string password = required_key("SMS_CLI_PASSWD");
    if (sender != "1" || server.empty() || port_text.empty() || id.empty() || password.empty()) {
        return -1;
    }
    const auto port = parse_config_number(port_text.c_str(), 10, 1, UINT16_MAX, "SMS_PORT");
    if (!port) return -1;
    // Comes after the checks, so a repeated call with an incomplete configuration returns -1 even
    // while a client exists.
    if (sms_client != nullptr) return 0;
    sms_cli_init(SMS_CLIENT_PORT, SMS_MAX_SENDS, server.c_str(), static_cast<uint16_t>(*port),
                 id.c_str(), password.c_str(), SMS_CODING_BIT7);
    return 0;
}

// Returns the new client, or null with everything acquired so far released. Once the structure
// exists, failures go through free_client; before that only the socket has to be closed.
SmsClient *sms_cli_init(uint16_t local_port, int maximum, const char *server, uint16_t port,
                        const char *id, const char *password, int coding) {
    const int fd = bound_socket(local_port);
    if (fd < 0) return nullptr;
    std::printf("sock:%d\n", fd);
    std::fflush(stdout);
    auto *client = static_cast<SmsClient *>(std::calloc(1, sizeof(SmsClient)));
    if (client == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        close(fd);
        return nullptr;
    }
    // Stored first, so that free_client closes the right descriptor if a later step fails.
    client->socket = fd;
    client->maximum = maximum;
    client->password = strdup(password);
    client->id = strdup(id);
    if (client->password == nullptr || client->id == nullptr ||
        !server_address(server, port, &client->server)) {
        ATA_LOG(1, "SYS ERROR: %m");
        free_client(client);
        return nullptr;
    }
    client->register_timer = create_timer(SMS_REGISTER_INTERVAL_MS, client, sms_cli_register);
    if (client->register_timer == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        free_client(client);
        return nullptr;
    }
    start_timer(client->register_timer, 0);
    client->request = 1;
    client->coding = coding;
    // Published, and the first registration sent, before the socket joins the event loop, so the
    // callback meets a completely built client.
    sms_client = client;
    sms_cli_register(client);
    register_sock(fd, 1, client, sms_udps_callback);
    return client;
}

// Serves as the timer's callback and is called directly for the first registration, hence the
// untyped context. Requests are numbered from 1, one higher each time; id and password are cut to
// 64 characters each.
void sms_cli_register(void *context) {
    auto *client = static_cast<SmsClient *>(context);
    char registration[SMS_REGISTRATION_SIZE];
    std::snprintf(registration, sizeof registration, "req:%d;id:%.64s;pass:%.64s;", client->request,
                  client->id, client->password);
    ++client->request;
    sendto(client->socket, registration, std::strlen(registration), 0,
           reinterpret_cast<const sockaddr *>(&client->server), sizeof client->server);
}

void sms_udps_callback(void *context, int events, int fd) {
    if ((events & LOOP_EV_READABLE) == 0) return;
    char datagram[SMS_DATAGRAM_SIZE];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t received = recvfrom(fd, datagram, sizeof datagram - 1, 0,
                                      reinterpret_cast<sockaddr *>(&from), &from_len);
    if (received < 0) {
        // An empty non-blocking socket is no error, so it is passed over silently.
        if (errno != EAGAIN && errno != EWOULDBLOCK) ATA_LOG(4, "recvfrom:%m");
        return;
    }
    sms_client_datagram(static_cast<SmsClient *>(context), datagram, static_cast<int>(received),
                        from);
}

void sms_client_datagram(SmsClient *client, const char *datagram, int length,
                         const sockaddr_in &from) {
    if (client == nullptr || datagram == nullptr || length < 0) return;
    if (!from_server(*client, from)) {
        count_foreign(client, from);
        return;
    }
    client->server_heard = 1;
    char text[SMS_DATAGRAM_SIZE];
    if (length > SMS_DATAGRAM_SIZE - 1) length = SMS_DATAGRAM_SIZE - 1;
    std::memcpy(text, datagram, static_cast<size_t>(length));
    text[length] = '\0';
    log_received(*client, text, length, from);
    dispatch_request(client, text, from);
}

void sms_reset_for_tests() {
    if (sms_client != nullptr) free_client(sms_client);
    // free_client leaves this pointer dangling; cleared, it lets sms_init build a new client.
    sms_client = nullptr;
    sms_client_results_reset();
    sms_send_reset_for_tests();
    sms_receive_reset_for_tests();
}
