#include "soak_board.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "daemon/end_calls.h"
#include "daemon/startup.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process_end.h"

#ifdef SOAK_ASAN
// The address sanitizer's count of the bytes in use (its allocator interface; not every
// compiler ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// A gateway that forwards GSM calls to a fixed VoIP number, takes SMS commands, relays other
// SMS both ways between the module and the agent, and is its group's server.
constexpr std::pair<const char *, const char *> SETTINGS[] = {
    {"L1_FW_NUM_TO_VOIP", SOAK_VOIP_NUMBER},
    {"SMS_MODE", "RELAY"},
    {"L1_FW_TO_VOIP_PASSWD", SOAK_GSM_PASSWORD},
    {"L1_PSTN_TRUST_NUM_2", SOAK_TRUSTED_CALLERS[0]},
    {"L1_PSTN_TRUST_NUM_9", SOAK_TRUSTED_CALLERS[1]},
    {"SMS_FW_NUM", SOAK_SMS_FW_NUMBER},
    {"SMS_PREFIX", SOAK_SMS_PREFIX},
    {"LAN_PORT_DEV", "lo"},
    {"ENDPOINT_TYPE", "SIP"},
    {"SIP_PHONE_NUMBER", "2000"},
    {"ADMIN_PASSWORD", SOAK_ADMIN_PASSWORD},
    {"GROUP_MODE", "SVR"},
};

// Turns of the loop at one moment before the soak moves on although callbacks still come
// (a busy exchange is counted, never waited for).
constexpr int SETTLE_ROUNDS = 64;

// The local port of the daemon's SMS server client.
constexpr uint16_t SMS_CLIENT_PORT = 9991;
// The group server's port.
constexpr uint16_t GROUP_SERVER_PORT = 45001;

bool udp_port_free(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
    close(fd);
    return free;
}

// The daemon ends its process: in the soak, the run of the loop that got there unwinds to
// the soak, which starts the daemon again.
struct DaemonEnded {
    int status;
};

[[noreturn]] void daemon_ends(int status) {
    throw DaemonEnded{status};
}

uint64_t heap_in_use() {
#ifdef SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

SoakBoard::~SoakBoard() {
    set_process_end_handler(nullptr);
    if (board_) {
        ata_end_calls();
        ata_clean_up();
    }
    sms_server_.reset();
    board_.reset();
    syscfg_close();
    set_root_dir("/");
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

bool SoakBoard::start(int lines, std::string &error) {
    // A RAM file system where there is one, as the board's /tmp: the daemon's status file is
    // rewritten (and renamed) after changes, and a disk would set the pace.
    std::string pattern = "/dev/shm/ata-soak-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        pattern = "/tmp/ata-soak-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a root under /dev/shm or /tmp";
            return false;
        }
    }
    root_ = pattern;
    lines_ = lines;
    loop_use_virtual_clock();
    syscfg_close();
    set_root_dir(root_);
    syscfg_set_busy_timeout_ms(SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    for (const auto &[key, value] : SETTINGS) setsyscfg(key, value);
    setsyscfg("TELPORT", std::to_string(lines).c_str());
    board_ = std::make_unique<SimBoard>(lines, SimSerialLink::SOCKET);
    if (!board_->ok()) {
        error = "the simulated board could not be laid out under " + root_;
        return false;
    }
    sms_server_ = std::make_unique<SimSmsServer>(SOAK_SMS_CLIENT_PASSWORD);
    if (!sms_server_->ok()) {
        error = "the simulated SMS server could not bind a port";
        return false;
    }
    const std::pair<const char *, std::string> sms_client[] = {
        {"SMS_SENDER", "1"},
        {"SMS_SERVER", "127.0.0.1"},
        {"SMS_PORT", std::to_string(sms_server_->port())},
        {"SMS_CLI_ID", "soak"},
        {"SMS_CLI_PASSWD", SOAK_SMS_CLIENT_PASSWORD},
    };
    for (const auto &[key, value] : sms_client) setsyscfg(key, value.c_str());
    sms_client_port_free_ = udp_port_free(SMS_CLIENT_PORT);
    group_server_port_free_ = udp_port_free(GROUP_SERVER_PORT);
    set_process_end_handler(daemon_ends);
    if (ata_start() < 0) {
        error = "the daemon's start-up failed";
        return false;
    }
    return true;
}

uint64_t SoakBoard::now() const {
    return loop_now_ms();
}

void SoakBoard::run_until(uint64_t at_ms) {
    while (loop_now_ms() < at_ms) {
        const uint64_t current = loop_now_ms();
        const uint64_t next = std::clamp(loop_next_deadline_ms(), current + 1, at_ms);
        try {
            loop_advance(next - current);
            settle();
        } catch (const DaemonEnded &) {
            restart_daemon();
        }
    }
}

// What the service manager does when the daemon's process ended: the daemon's files are
// cleaned up and it starts afresh (nothing of the old process survives but the store and
// the devices); the agent, a process of its own, logs the lines in to the new daemon.
void SoakBoard::restart_daemon() {
    ++daemon_restarts_;
    ata_clean_up();
    ata_release();
    restart_failed_ = ata_start() < 0;
    for (int line = 0; line < lines_; ++line) board_->agent.registered(line);
}

// The module's link delivers at once; what a callback of this moment wrote is taken, and
// answered, within the same moment.
void SoakBoard::settle() {
    for (int round = 0; round < SETTLE_ROUNDS; ++round) {
        board_->modem.serve();  // what a full connection held back
        if (loop_run_once(0) == 0) return;
    }
    ++unsettled_;
}

SoakResources SoakBoard::resources() const {
    SoakResources r;
    r.timers = loop_timer_count();
    r.watched = loop_sock_count();
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++r.descriptors;
    r.heap = heap_in_use();
    return r;
}

std::string soak_open_descriptors() {
    std::string list;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        const auto target = std::filesystem::read_symlink(it->path(), ignored);
        list += it->path().filename().string() + " " + target.string() + ", ";
    }
    return list;
}

void SoakBoard::forget_records() {
    sms_server_->forget();
    board_->modem.transcript().clear();
    board_->modem.clear_commands();
    board_->agent.clear();
    for (int line = 0; line < lines_; ++line) {
        board_->dsp.clear(line);
        board_->audio.clear(line);
    }
}
