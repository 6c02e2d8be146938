// The soak's world: a temporary root with the gateway's settings, the simulated board, and
// the whole daemon started in this process on the virtual clock.  Time moves from one
// deadline to the next; the module sits on a simulated serial device that delivers at once
// (no real-time hop of a pseudo-terminal), so a day takes seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/sim_board.h"
#include "sim/sim_sms_server.h"

// Built with the address sanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#endif

constexpr const char *SOAK_VOIP_NUMBER = "1000";  // the fixed VoIP number of GSM calls
constexpr const char *SOAK_ADMIN_PASSWORD = "4711";
// GSM callers on line 0's trusted list (read when the daemon starts).
constexpr const char *SOAK_TRUSTED_CALLERS[] = {"+15550110", "+15550111"};
// The password a GSM caller enters when the line asks for one.
constexpr const char *SOAK_GSM_PASSWORD = "2580";
// The first field of an SMS relayed to the agent.
constexpr const char *SOAK_SMS_FW_NUMBER = "8000";
// What an SMS dial puts in front of the number.
constexpr const char *SOAK_SMS_PREFIX = "9";
// The SMS server client's password.
constexpr const char *SOAK_SMS_CLIENT_PASSWORD = "smspw";

// What the process holds at a quiet moment: the figures that must not grow over a run.
struct SoakResources {
    int timers = 0;
    int watched = 0;      // descriptors registered with the loop
    int descriptors = 0;  // open in the process
    uint64_t heap = 0;    // bytes in use
};

// What each open descriptor of the process is ("3 socket:[1234], 4 /dev/shm/...").
std::string soak_open_descriptors();

class SoakBoard {
  public:
    ~SoakBoard();
    // Lays the root and the board out and starts the daemon; false with a message.
    bool start(int lines, std::string &error);

    // Moves virtual time on to `at_ms`, deadline by deadline.
    void run_until(uint64_t at_ms);
    uint64_t now() const;

    SoakResources resources() const;
    // Forgets what the board recorded (transcripts, agent texts, DSP requests, audio), so
    // that the soak's own memory stays flat.
    void forget_records();
    // Times the daemon ended its process (as it does for a DSP control device that keeps
    // failing) and the soak started it again in this process, as the service manager would;
    // and whether the last start-up failed.
    int daemon_restarts() const { return daemon_restarts_; }
    bool restart_failed() const { return restart_failed_; }
    // Moments at which the loop still had callbacks to make when the soak moved on.
    uint64_t unsettled() const { return unsettled_; }

    SimBoard &sim() { return *board_; }
    SimSmsServer &sms_server() { return *sms_server_; }
    // The SMS server client's port was free when the daemon started (another process may
    // hold it: the client then cannot start).
    bool sms_client_port_free() const { return sms_client_port_free_; }
    // The same for the group server's port.
    bool group_server_port_free() const { return group_server_port_free_; }
    const std::string &root() const { return root_; }

  private:
    void settle();
    void restart_daemon();
    std::string root_;
    std::unique_ptr<SimBoard> board_;
    std::unique_ptr<SimSmsServer> sms_server_;
    bool sms_client_port_free_ = false;
    bool group_server_port_free_ = false;
    int lines_ = 1;
    uint64_t unsettled_ = 0;
    int daemon_restarts_ = 0;
    bool restart_failed_ = false;
};
