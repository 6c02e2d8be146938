#include "fuzz_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "daemon/startup.h"
#include "group/group_ports.h"
#include "group/interface_list.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "media/dsp_audio_input.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/sim_prompts.h"
#include "sms/sms_client.h"
#include "sms/sms_form.h"
#include "sms/sms_receive.h"
#include "support/fresh_process_state.h"

namespace {

// Descriptors served at one moment before time moves on: a daemon and a board that keep
// each other busy without end are the daemon's fault, and the target gives up on them.
constexpr int SETTLE_TURNS = 1000;
constexpr uint64_t BRING_UP_LIMIT_MS = 60000;
constexpr int BRING_UP_STEP_MS = 100;

struct Process {
    std::string root;
    uint16_t group_base = 0;
};

Process &process() {
    static Process made;
    return made;
}

// The roots are named "ata-fuzz-PID-XXXXXX"; a fuzzer that crashed or was killed leaves its
// root behind, and the next one removes it.
constexpr const char *ROOT_PREFIX = "ata-fuzz-";

void remove_roots_left_behind(const char *folder) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, std::strlen(ROOT_PREFIX), ROOT_PREFIX) != 0) continue;
        const long pid = std::strtol(name.c_str() + std::strlen(ROOT_PREFIX), nullptr, 10);
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

void remove_root() {
    std::error_code ignored;
    std::filesystem::remove_all(process().root, ignored);
}

bool udp_block_free(uint16_t base) {
    for (int port = base; port < base + GROUP_MAX_LINES + 2; ++port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (!bound) return false;
    }
    return true;
}

std::vector<InterfaceAddress> no_interfaces() {
    return {};
}

// A UDP socket on the loopback interface, on a port of the system's choice.
int loopback_socket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

uint16_t local_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// The log's threshold: ATA_FUZZ_LOG (1 to 4) to read a run by hand, else quiet.
int log_level() {
    const char *level = std::getenv("ATA_FUZZ_LOG");
    return level != nullptr ? std::atoi(level) : 0;
}

bool send_udp(int from, uint16_t port, const uint8_t *bytes, size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sendto(from, bytes, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0;
}

void drain(int fd) {
    uint8_t octets[4096];
    while (recv(fd, octets, sizeof octets, MSG_DONTWAIT) >= 0) {
    }
}

// The programs of the board stay unstarted: set_gain after the model's answer, and the
// reboot of the REBOOT and RESET commands.
void leave_programs_out() {
    GsmPeers gsm_peers = gsm_globals().peers;
    gsm_peers.set_gain = nullptr;
    gsm_set_peers(gsm_peers);
    SmsPeers peers = sms_peers();
    peers.dev_reboot = [] {};
    sms_set_peers(peers);
}

std::unique_ptr<SimDevice> audio_device(int line) {
    char fixed[32];
    std::snprintf(fixed, sizeof fixed, "/dev/vpdsp%d", line);
    auto device = std::make_unique<SimDevice>(root_path(fixed), SimServe::ON_LOOP);
    device->set_keep_log(false);
    return device;
}

}  // namespace

void fuzz_prepare() {
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    setenv("ATA_TEST_LOG", "0", 1);  // the tests' reset sets this threshold
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    remove_roots_left_behind("/dev/shm");
    remove_roots_left_behind("/tmp");
    std::string shm = "/dev/shm/" + std::string(ROOT_PREFIX) + std::to_string(getpid()) + "-XXXXXX";
    std::string tmp = "/tmp/" + std::string(ROOT_PREFIX) + std::to_string(getpid()) + "-XXXXXX";
    const char *dir = mkdtemp(shm.data());
    if (dir == nullptr) dir = mkdtemp(tmp.data());
    if (dir == nullptr) std::abort();
    process().root = dir;
    std::atexit(remove_root);
    for (const char *folder : {"/dev", "/tmp", "/etc/syscfg", "/usr/au"})
        std::filesystem::create_directories(process().root + folder);
    if (mkfifo((process().root + "/etc/ipin").c_str(), 0600) != 0) std::abort();
    std::ofstream(process().root + "/etc/syscfg/defaults").flush();
    std::string no_prompts;  // without them a prompt plays nothing: not fatal
    sim_install_prompts(process().root, no_prompts);
    uint16_t base = 30000;
    while (!udp_block_free(base)) base = static_cast<uint16_t>(base + 20);
    process().group_base = base;
}

FuzzDaemon::Reset::Reset() {
    reset_process_state();
    log_set_threshold(log_level());
    set_root_dir(process().root);
    syscfg_reset();
    group_set_port_base_for_tests(process().group_base);
    group_set_interface_lister_for_tests(no_interfaces);
}

FuzzDaemon::FuzzDaemon(int lines, const FuzzSettings &settings, bool sms_server,
                       const SimModemState &module)
    : lines_(std::clamp(lines, 1, ATA_MAX_LINES)) {
    setsyscfg("TELPORT", std::to_string(lines_).c_str());
    for (const FuzzSetting &setting : settings)
        setsyscfg(setting.key.c_str(), setting.value.c_str());
    modem_ = std::make_unique<FuzzModem>();
    modem_->state() = module;
    gpio_ = std::make_unique<SimGpio>(root_path("/dev/gpio"));
    dsp_ = std::make_unique<SimDspControl>(lines_);
    for (int line = 0; line < std::max(lines_, 2); ++line) audio_.push_back(audio_device(line));
    agent_ = std::make_unique<SimAgent>(lines_);
    udp_stranger_ = loopback_socket();
    started_ = ata_start() == 0;
    if (!started_) return;
    leave_programs_out();
    if (sms_server) {
        udp_server_ = loopback_socket();
        sms_cli_init(0, SMS_MAX_SENDS, "127.0.0.1", local_port(udp_server_), "fuzz", "secret",
                     SMS_CODING_BIT7);
    }
    advance(0);
}

FuzzDaemon::~FuzzDaemon() {
    // The daemon's part goes first, while the board still answers; the devices after it.  The
    // reset forgets the detector's device without closing it (the daemon opens it once for
    // its whole life), so it is closed here: a run of many inputs would run out of them.
    if (const int detector = dtmf_input_fd(); detector >= 0) {
        unregister_sock(detector);
        device_close(detector);
    }
    reset_process_state();
    log_set_threshold(log_level());
    modem_.reset();
    gpio_.reset();
    dsp_.reset();
    audio_.clear();
    agent_.reset();
    if (udp_server_ >= 0) close(udp_server_);
    if (udp_stranger_ >= 0) close(udp_stranger_);
    set_root_dir(process().root);
}

void FuzzDaemon::advance(uint64_t ms) {
    const uint64_t end = loop_now_ms() + ms;
    for (;;) {
        int turns = 0;
        while (loop_run_once(0) > 0 && ++turns < SETTLE_TURNS) {
        }
        if (udp_server_ >= 0) drain(udp_server_);
        const uint64_t now = loop_now_ms();
        if (now >= end) return;
        const uint64_t next = loop_next_deadline_ms();
        loop_advance(std::min(next > now ? next - now : 1, end - now));
    }
}

bool FuzzDaemon::bring_up() {
    if (!started_) return false;
    agent_->registered(0);
    for (uint64_t waited = 0; waited < BRING_UP_LIMIT_MS; waited += BRING_UP_STEP_MS) {
        if (gsm_login_state() == 1) return true;
        advance(BRING_UP_STEP_MS);
    }
    return false;
}

bool FuzzDaemon::agent_datagram(int line, const uint8_t *bytes, size_t size, bool stranger) {
    const std::string datagram(reinterpret_cast<const char *>(bytes), size);
    const int to = line % lines_;
    return stranger ? agent_->send_as_stranger(to, datagram) : agent_->send_datagram(to, datagram);
}

void FuzzDaemon::dsp_record(int line, const uint8_t *bytes, size_t size) {
    dsp_->record(line % lines_, std::vector<uint8_t>(bytes, bytes + size));
}

void FuzzDaemon::audio_frame(const uint8_t *bytes, size_t size) {
    // The detector opened the device first, during the start-up: its connection is the first.
    audio_[1]->send_message_to(1, SIM_READ, 0, std::vector<uint8_t>(bytes, bytes + size));
}

void FuzzDaemon::pipe(const uint8_t *bytes, size_t size) {
    const int fd = open(root_path("/etc/ipin").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (write(fd, bytes, size) < 0) {
        // a full pipe loses the rest, as it would on the board
    }
    close(fd);
}

bool FuzzDaemon::sms_server_datagram(const uint8_t *bytes, size_t size, bool stranger) {
    if (udp_server_ < 0 || sms_client == nullptr) return false;
    return send_udp(stranger ? udp_stranger_ : udp_server_, local_port(sms_client->socket), bytes,
                    size);
}

void FuzzDaemon::group_datagram(const uint8_t *bytes, size_t size, bool client) {
    send_udp(udp_stranger_, client ? group_client_port(0) : group_server_port(), bytes, size);
}
