// One message of the simulated SMS server, sent through the daemon's SMS server client to one
// to three destinations, with the module's answers to each destination's sends drawn at the
// start: "OK" at once, "OK" after one or two failures ("ERROR" or "+CMS ERROR", each resent),
// three failures, or no answer at all (the daemon's 60 s wait runs out, and the module's
// silence restarts it).  Every destination
// must get exactly one result at the server, the one the answers give, and the module must be
// given its message exactly as often as the answers ask (none lost, none sent twice); the
// server's message must be finished (DONE) in time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soak_world.h"

class SoakServerSend {
  public:
    SoakServerSend(SoakWorld &world, int send_id);
    ~SoakServerSend();
    SoakServerSend(const SoakServerSend &) = delete;
    SoakServerSend &operator=(const SoakServerSend &) = delete;

    bool step();  // false once the message is settled
    uint64_t next_action() const;
    // An SMS the module was given for `number`: true when it is one of this message's.
    bool claims(const std::string &number);

  private:
    struct Destination {
        int tel_id;
        std::string number;
        std::vector<std::string> answers;  // the module's, one per send of the message
        bool sent;                         // the answers end in "OK"
        std::string kind;                  // for the summary
        int given = 0;                     // sends the module was given
    };
    void draw_destination(int index, bool last);
    int final_results(const Destination &to) const;
    void settle(bool finished);

    SoakWorld &w_;
    int send_id_;
    std::vector<Destination> destinations_;
    bool expected_;
    bool disturbed_ = false;
    bool skipped_ = false;
    bool silence_ = false;  // a send is not answered: the module falls silent for 60 s
    uint64_t started_;
    uint64_t deadline_;
};
