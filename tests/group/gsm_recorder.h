// What the group server asks of the GSM module, recorded: the commands it queues (text and
// pause) and the registration state it reads.
#pragma once

#include <string>
#include <vector>

struct QueuedCommand {
    std::string text;
    int interval_ms;
    bool operator==(const QueuedCommand &) const = default;
};

// Puts the recorder in the GSM module's place for the group server and starts a fresh record
// with the module in the given registration state (-1, 0, 1).
void gsm_record_start(int login_state);
void gsm_record_set_login(int login_state);
// While set, the queue refuses every command (as the module's queue does when it cannot take
// one): nothing is recorded and the push fails.
void gsm_record_refuse(bool refuse);
// The commands queued since the start, oldest first, and forgets them.
std::vector<QueuedCommand> gsm_record_take();
