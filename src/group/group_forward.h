// The forward decision of the group server: which member the server's own GSM line is
// forwarded to, and the "AT+CCFC" commands that tell the module.
#pragma once

struct GroupMember;

constexpr int CCFC_REGISTER = 3;  // unconditional forwarding to the number
constexpr int CCFC_ERASE = 4;     // no more forwarding
constexpr int CCFC_PAUSE_MS = 6000;

// The member that should become the forward target, or null when nothing is to change (no
// server; an idle member is the target, or is the member the module forwards to; no idle
// member).  The first idle member that is not the target is chosen and moves to the end of the
// list, so that idle members take turns.
GroupMember *get_idle_cli();

// Queues "AT+CCFC=0,<mode>,\"<number>\"" through the GSM module's queue, with a pause of 6000
// ms, when it changes what the module does: registering the number the module forwards to
// already, or erasing forwarding to a number the module does not forward to, queues nothing.
// True when the module is told, or holds the forwarding already; false when the queue refuses
// the command (then nothing counts as told, and the next choice tries again).
bool call_forward(const char *number, int mode);

// The module forwards nothing now (it rang, or its default settings erase forwarding): a
// forwarding change still waiting in the queue is dropped, so that what the module is told
// next is what the server knows; the next choice tells it again.
void drop_waiting_forwarding();

// Step after every change of the member list or of a member's state: chooses a new target
// with get_idle_cli and registers forwarding to it (marking it while the module is
// registered and the command is queued).
void choose_forward_target();

// ---- For tests -------------------------------------------------------------------------
// What the forward decision asks of the GSM module: by default the module's own queue
// (gsm_replace_cmd_kind, gsm_drop_cmds_of_kind) and registration flag (gsm_login_state).  A test
// may put recorders in their place; a null function stands for the module's own.
// group_reset_for_tests restores both.
struct GroupGsm {
    int (*push_cmd)(const char *text, int interval_ms);
    int (*login_state)();
    void (*drop_waiting)() = nullptr;  // drops the forwarding change still queued
};
void group_set_gsm_for_tests(const GroupGsm &gsm);
