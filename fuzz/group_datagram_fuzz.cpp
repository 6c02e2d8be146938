// Arbitrary datagrams to a group server and a group client, with time passing between them.
// The input is a series of records: two octets of length (cut to 600), one octet of target
// (bit 0: the client, else the server; bit 1: let 40 s pass afterwards; bit 2: a RING clears
// the forward marks; bit 3: the octets are the number and state of a member's report, split at
// the first ",", wrapped in a KeepAlive or, with bit 4, a Discovery; bit 5: the module is
// unregistered), then the datagram.  After every datagram: at most 32 members, every
// member number a phone number, every queued command an "AT+CCFC" registration or erasure for
// such a number, and never the same registration twice in a row.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "group/group_client.h"
#include "group/group_forward.h"
#include "group/group_members.h"
#include "group/group_ports.h"
#include "group/group_server.h"
#include "group/group_state.h"
#include "group/member_report.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace {

constexpr size_t DATAGRAM_MAX = 600;
constexpr uint64_t PAUSE_MS = 40000;

std::vector<std::string> queued;
int login_state = 1;

int record_push_cmd(const char *text, int) {
    queued.emplace_back(text);
    return 0;
}

int record_login_state() {
    return login_state;
}

struct Group {
    int sender = -1;
    LineChannel channel{};
    GroupClient *client = nullptr;
};

std::vector<InterfaceAddress> no_interfaces() {
    return {};
}

bool block_free(uint16_t base) {
    for (int port = base; port < base + 10; ++port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (!bound) return false;
    }
    return true;
}

Group &group() {
    static Group made;
    if (made.sender >= 0) return made;
    log_set_threshold(0);
    static char root[] = "/tmp/ata-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr) std::abort();
    set_root_dir(root);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
    loop_use_virtual_clock();
    uint16_t base = 30000;
    while (!block_free(base)) base = static_cast<uint16_t>(base + 10);
    group_set_port_base_for_tests(base);
    group_set_interface_lister_for_tests(no_interfaces);
    group_set_gsm_for_tests({record_push_cmd, record_login_state});
    setsyscfg("GROUP_MODE", "SVR");
    if (svr_create() < 0) std::abort();
    setsyscfg("GROUP_MODE", "CLI");
    setsyscfg("GSM_NUMBER", "5555");
    made.client = cli_create(&made.channel);
    if (made.client == nullptr) std::abort();
    made.sender = socket(AF_INET, SOCK_DGRAM, 0);
    // The target calls the input callbacks itself, as the loop would.
    unregister_sock(group_state().svr->connection.socket);
    unregister_sock(made.client->connection.socket);
    return made;
}

void send_to(int sender, uint16_t port, const uint8_t *data, size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sender, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

// Calls the input callback of `fd` while a datagram waits there.
void handle_waiting(int fd, void *context, sock_callback callback) {
    pollfd watched{fd, POLLIN, 0};
    while (poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0)
        callback(context, LOOP_EV_READABLE, fd);
}

// A member's report around `octets`: "<number>,<state>".
std::string report(const uint8_t *octets, size_t size, bool discovery) {
    std::string text(reinterpret_cast<const char *>(octets), size);
    const size_t comma = text.find(',');
    const std::string number = text.substr(0, comma);
    const std::string state = comma == std::string::npos ? "0" : text.substr(comma + 1);
    const char *type = discovery ? "Discovery" : "KeepAlive";
    return std::string(type) + " " + type + " ui/1.0\nnum: " + number + "\nstate: " + state +
           "\n\n";
}

void drain(int fd) {
    uint8_t octets[2048];
    while (recv(fd, octets, sizeof octets, MSG_DONTWAIT) >= 0) {
    }
}

bool command_ok(const std::string &command) {
    const std::string head = "AT+CCFC=0,";
    if (command.compare(0, head.size(), head) != 0 || command.size() < head.size() + 4)
        return false;
    const char mode = command[head.size()];
    if ((mode != '3' && mode != '4') || command.compare(head.size() + 1, 2, ",\"") != 0 ||
        command.back() != '"')
        return false;
    const std::string number = command.substr(head.size() + 3, command.size() - head.size() - 4);
    return member_number_ok(number.c_str());
}

void check(std::string &last_register) {
    const GroupServer *server = group_state().svr;
    if (datalist_size(server->members) > GROUP_MEMBERS_MAX) std::abort();
    for (datanode *node = datalist_first(server->members); node; node = datalist_next(node)) {
        const auto *member = static_cast<const GroupMember *>(datalist_itdata(node));
        if (!member_number_ok(member->number)) std::abort();
    }
    for (const std::string &command : queued) {
        if (!command_ok(command)) std::abort();
        if (command[10] == '3') {
            if (command == last_register) std::abort();  // the module forwards there already
            last_register = command;
        } else {
            last_register.clear();
        }
    }
    queued.clear();
}

// Lets every member expire, so that the next input starts from an empty list.
void forget_members() {
    loop_advance(MEMBER_EXPIRY_MS + 1000);
    reset_cli_cf();
    queued.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Group &g = group();
    std::string last_register;
    while (size >= 3) {
        size_t length = ((static_cast<size_t>(data[0]) << 8) | data[1]) % (DATAGRAM_MAX + 1);
        const uint8_t target = data[2];
        data += 3;
        size -= 3;
        length = length < size ? length : size;
        const uint16_t port = (target & 1) != 0 ? group_client_port(0) : group_server_port();
        login_state = (target & 32) != 0 ? 0 : 1;
        if ((target & 8) != 0) {
            const std::string wrapped = report(data, length, (target & 16) != 0);
            send_to(g.sender, port, reinterpret_cast<const uint8_t *>(wrapped.data()),
                    wrapped.size());
        } else {
            send_to(g.sender, port, data, length);
        }
        data += length;
        size -= length;
        if ((target & 1) != 0) {
            handle_waiting(g.client->connection.socket, g.client, cli_callback);
        } else {
            handle_waiting(group_state().svr->connection.socket, group_state().svr, svr_callback);
        }
        check(last_register);
        if ((target & 2) != 0) loop_advance(PAUSE_MS);
        check(last_register);
        if ((target & 4) != 0) {
            reset_cli_cf();
            last_register.clear();
        }
        drain(g.sender);
    }
    handle_waiting(group_state().svr->connection.socket, group_state().svr, svr_callback);
    handle_waiting(g.client->connection.socket, g.client, cli_callback);
    forget_members();
    drain(g.sender);
    return 0;
}
