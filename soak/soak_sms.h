// The soak's SMS commands: INFO gets exactly one answer, to its sender; RESET and REBOOT
// with a wrong password get none.  Every SMS the module is given to send is matched with the
// command that asked for it; one that no command asked for is a violation.  Other texts are
// relayed both ways: one from a GSM sender reaches the agent exactly once as "MSG", and one
// the agent asks for ("MSG" with a number) is given to the module exactly once.  An SMS dial
// (the SMS mode switched to dialling for it, while line 0 is free) has the agent sent the
// number exactly once, after "hd" (and "PNUM" with the sender, as the dial setting asks), and
// line 0 is idle again after the wait for an answer.
#pragma once

#include <cstdint>
#include <string>

#include "soak_server_send.h"
#include "soak_world.h"

class SoakSms {
  public:
    // `line_free`: no call is on line 0 and none starts before the SMS is settled (an SMS
    // dial may be drawn).
    SoakSms(SoakWorld &world, bool line_free);
    bool step();  // false once the command is settled
    uint64_t next_action() const { return deadline_; }
    // An SMS the module was given for `number` (as the SMS-SUBMIT holds it): true when it
    // is this command's answer.
    bool claims(const std::string &number);
    // A "MSG" text the agent was sent: true when it is this message's relay.
    bool claims_relay(const std::string &text);

  private:
    void relay_from_agent();
    bool switch_sms_mode(const char *mode);
    void dial(int mode);
    void check_dial();
    void dial_settled();
    SoakWorld &w_;
    std::string kind_;
    std::string sender_;
    std::string text_;
    bool wants_answer_;
    bool wants_relay_ = false;
    bool expected_;
    int answers_ = 0;
    uint64_t started_;
    uint64_t deadline_;
    int dial_mode_ = 0;       // an SMS dial: SMS_DIAL_ENABLE (1 "PNUM", 2 one-shot, 3 "*sender")
    std::string dial_text_;   // what the agent must be sent as the number
    bool dial_busy_ = false;  // the agent answers the dialled call busy
    uint64_t busy_at_ = 0;
    size_t dial_seen_ = 0;  // agent texts of the dial already looked at
    int dials_ = 0;         // the number sent so many times
};

// Reads the SMS the module was given to send since the last call (`seen` of them were read
// before); each is claimed by the command in progress (`sms`, may be null), or a violation.
// `server` likewise claims the sends of an SMS server message.
void soak_check_sent_sms(SoakWorld &world, size_t &seen, SoakSms *sms, SoakServerSend *server);
// The same for the "MSG" texts the agent was sent.
void soak_check_relayed(SoakWorld &world, SoakSms *sms);
