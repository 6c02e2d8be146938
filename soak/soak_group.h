// The gateway's group: the daemon is the group server, and simulated member gateways report
// to it over "ui/1.0" datagrams on the loopback, each from a fixed port of its own.  A member
// reports its line every 30 s and at once when the line goes busy or idle again; now and then
// it stops reporting for a while, long enough at times for the server to let it expire.  A
// GSM call to the gateway finds the network's forwarding as the daemon left it: forwarded to
// a member, it never rings at the gateway, and the member's line is busy with it.
//
// What must hold: a call is forwarded only to a member that reports and is idle (unless the
// change is still on its way: a forwarding command waits in the AT queue, or the member
// changed a moment ago; or a fault since the network's last change may have swallowed one);
// a member silent for the expiry time is gone from the server's list; at most one forwarding
// change waits in the AT queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soak_world.h"

constexpr uint16_t SOAK_GROUP_SERVER_PORT = 45001;
constexpr uint16_t SOAK_GROUP_MEMBER_PORT = 45020;  // member i reports from this port + i

class SoakGroup {
  public:
    // The members' sockets; `seed` draws their behaviour (apart from the rest of the run).
    SoakGroup(SoakWorld &world, uint64_t seed);
    ~SoakGroup();
    SoakGroup(const SoakGroup &) = delete;
    SoakGroup &operator=(const SoakGroup &) = delete;

    // Members report, change and leave as their time comes; the invariants of the moment.
    void step();
    uint64_t next_action() const;
    // A GSM caller rings the gateway: true when the network forwards the call to a member
    // (checked and counted), so that it does not ring at the gateway.
    bool forwards_call();

  private:
    struct Member {
        std::string number;
        int fd = -1;
        bool present = false;      // reporting
        int32_t state = 0;         // 0 idle, 1 busy
        uint64_t last_report = 0;  // when it last sent a report
        uint64_t changed_at = 0;   // when its state or presence last changed
        uint64_t next_report = 0;
        uint64_t next_change = 0;  // the next busy/idle change while present
        uint64_t next_leave = 0;   // present: when it stops; away: when it comes back
        bool expiry_seen = true;   // its expiry (after it stopped) was looked for already
    };
    void report(Member &member, bool discovery);
    void act(Member &member, uint64_t now);
    void set_state(Member &member, int32_t state, uint64_t now);
    void check_expiry(Member &member, uint64_t now);
    void check_queue();
    void take_answers(Member &member);
    bool forwarding_on_its_way() const;
    void count(const char *what) { ++w_.report.tally.group[what]; }

    SoakWorld &w_;
    SoakRng rng_;
    std::vector<Member> members_;
    bool active_ = false;  // the server's port was free when the daemon started
    int forward_changes_ = 0;
    uint64_t forward_changed_at_ = 0;  // when the network's forwarding last changed
    uint64_t fault_seen_at_ = 0;       // the last moment a fault was on
    int daemon_restarts_ = 0;
    bool queue_reported_ = false;
};
